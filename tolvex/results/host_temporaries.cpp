/*
 * Names the host's temporary files inside a folder of their own and clears out those whose writer
 * is gone. The token put into a name is read back by the cleaning, which asks the lock whether its
 * writer still lives.
 */
#include "results/host_temporaries.h"

#include <vector>

#include "core/texts.h"
#include "platform/platform.h"
#include "results/folder_lock.h"
#include "results/staged_result.h"

namespace tolvex {

namespace {
std::string host_folder(const std::string& folder) { return folder + host_files_folder_name; }
} // namespace

std::string host_temporary_name(const std::string& final_path, const std::string& token) {
    const std::string beside = platform::temporary_name(final_path, token);
    const std::string folder = folder_of(final_path);
    if (folder.empty()) return beside;
    const std::string own = host_folder(folder);
    const std::string inside = own + platform::path_separator + beside.substr(folder.size());
    // The length is tested first, so no folder is made for a path that would not fit; the 1 leaves
    // room for the closing zero.
    if (inside.size() > static_cast<size_t>(path_size - 1) || !platform::make_plain_folder(own.c_str())) return beside;
    return inside;
}

void remove_dead_host_temporaries(const std::string& folder, folder_lock& lock) {
    const std::string own = host_folder(folder);
    // Never through a link: only the controller's own folder is cleaned.
    if (!platform::is_plain_folder(own.c_str())) return;
    const std::string inside = own + platform::path_separator;
    // Collected during the walk and removed after it, so the folder does not change while its
    // entries are being listed.
    std::vector<std::string> dead;
    platform::for_each_entry(inside.c_str(), [&](const char* entry_name, bool is_folder) {
        const std::string name(entry_name);
        if (is_folder || name.rfind("QUENBRIXEL_", 0) != 0) return;
        const std::string token = platform::temporary_token(name);
        if (!token.empty() && !lock.alive(token)) dead.push_back(name);
    });
    for (const std::string& name : dead) platform::remove_file((inside + name).c_str());
}

} // namespace tolvex
