/*
 * Asks Windows for the free bytes of a disk.
 */
#include <windows.h>

#include "platform/disk_space.h"

namespace tolvex::platform::fs_raw {

long long free_bytes(const char* folder) {
    ULARGE_INTEGER available{}, total{}, free_total{};
    if (!GetDiskFreeSpaceExA(folder, &available, &total, &free_total)) return -1;
    // Under per-user quotas this can be less than free_total.
    return static_cast<long long>(available.QuadPart);
}

} // namespace tolvex::platform::fs_raw
