// Opening files, with the write-failure injection the tests use.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace tolvex::platform {

namespace {
bool opens_for_writing(const char* mode) {
    return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
}
} // namespace

FILE* open_file(const char* path, const char* mode) {
    if (!path || !mode || !path[0]) return nullptr;
    if (opens_for_writing(mode)) {
        const char* fail = std::getenv("TOLVEX_FAIL_WRITES");
        if (fail && fail[0] && std::strstr(path, fail)) {
            errno = EACCES;
            return nullptr;
        }
    }
    return std::fopen(path, mode);
}

} // namespace tolvex::platform
