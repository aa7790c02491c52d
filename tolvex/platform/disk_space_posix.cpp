/*
 * Asks statvfs for the free bytes of a disk.
 */
#include <sys/statvfs.h>

#include "platform/disk_space.h"

namespace tolvex::platform::fs_raw {

long long free_bytes(const char* folder) {
    struct statvfs disk {};
    if (statvfs(folder, &disk) != 0) return -1;
    // f_bavail leaves out root's reserve and counts f_frsize units.
    return static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
}

} // namespace tolvex::platform::fs_raw
