#include "platform/disk_space.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace tolvex::platform {

namespace {
constexpr long long not_set = -2;
std::atomic<long long> injected{not_set};

// TOLVEX_FREE_SPACE as a count of bytes; not_set when absent or not a number.
long long environment_figure() {
    const char* text = std::getenv("TOLVEX_FREE_SPACE");
    if (!text || !text[0]) return not_set;
    char* end = nullptr;
    const long long bytes = std::strtoll(text, &end, 10);
    return (*end == '\0' && bytes >= 0) ? bytes : not_set;
}
} // namespace

void set_free_disk_bytes(std::optional<long long> bytes) { injected = bytes ? *bytes : not_set; }

long long free_disk_bytes(const char* folder) {
    if (const long long bytes = injected.load(); bytes != not_set) return bytes;
    if (const long long bytes = environment_figure(); bytes != not_set) return bytes;
    if (!folder || !folder[0]) return -1;
    // The folder itself: up to and including its last separator.
    std::string path(folder);
    if (const char* last = last_separator(folder)) path.resize(static_cast<size_t>(last - folder) + 1);
    return fs_raw::free_bytes(path.c_str());
}

} // namespace tolvex::platform
