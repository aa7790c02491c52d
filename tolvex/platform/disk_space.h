// The free space of a disk, asked before a command writes much.
#pragma once
#include <optional>

namespace tolvex::platform {

// The bytes this process may still write on the disk that holds folder (a path ending in a
// separator, or a file's path); -1 when the system does not say. TOLVEX_FREE_SPACE=BYTES in the
// environment makes every disk answer BYTES (tests of the host's processes).
long long free_disk_bytes(const char* folder);
// Test hook: every disk answers bytes from here on; nullopt gives the system's figures again.
void set_free_disk_bytes(std::optional<long long> bytes);

namespace fs_raw {
// The system's figure for the disk of folder; -1 when it gives none.
long long free_bytes(const char* folder);
} // namespace fs_raw

} // namespace tolvex::platform
