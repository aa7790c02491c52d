/*
 * Lets a write go ahead unasked when the free space suffices or is unknown, and otherwise puts
 * both sizes in one shared unit into a yes/no message box whose answer decides.
 */
#include "commands/disk_space_check.h"

#include <algorithm>

#include "core/texts.h"
#include "platform/disk_space.h"

namespace tolvex {

namespace {

struct unit {
    double size;
    const char* name;
};

unit unit_for(long long bytes) {
    // Largest first, since the first size reached wins: 1,500,000,000 stops at GB, while anything
    // under 1000 falls through to bytes.
    static constexpr unit units[] = {{1e12, "TB"}, {1e9, "GB"}, {1e6, "MB"}, {1e3, "kB"}};
    for (const unit& u : units)
        if (static_cast<double>(bytes) >= u.size) return u;
    return {1, "bytes"};
}

std::string in_unit(long long bytes, const unit& u, int decimals) {
    // Byte counts print whole, so decimals has no effect here.
    if (u.size == 1) return format_text("%lld %s", bytes, u.name);
    return format_text("%.*f %s", decimals, static_cast<double>(bytes) / u.size, u.name);
}

} // namespace

std::string disk_space_question(long long needed, long long free, bool japanese) {
    const unit u = unit_for(std::max(needed, free));
    std::string needed_text, free_text;
    // 1,234,000,000 against 1,230,000,000 gives 1.2 GB twice, then 1.23 GB twice, and stops at
    // three decimals with 1.234 and 1.230.
    for (int decimals = 1; decimals <= 6; ++decimals) {
        needed_text = in_unit(needed, u, decimals);
        free_text = in_unit(free, u, decimals);
        if (needed_text != free_text) break;
    }
    return format_text(tr(japanese, "needs %s, %s free: go on?", "%s 必要ですが、空きは %s です。続けますか？"),
                       needed_text.c_str(), free_text.c_str());
}

bool disk_space_confirmed(scene_interface* scene, const std::string& folder, long long bytes, bool japanese) {
    if (bytes <= 0) return true;
    const long long free = platform::free_disk_bytes(folder.c_str());
    if (free < 0 || free >= bytes) return true;
    return scene->show_message_box(disk_space_question(bytes, free, japanese).c_str(), true);
}

} // namespace tolvex
