// Opening files, with the write-failure injection the tests use.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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

bool remove_file(const char* path) { return path && path[0] && std::remove(path) == 0; }

bool folder_exists(const char* path) {
    if (!path) return false;
    std::string folder(path);
    const char* last = last_separator(folder.c_str());
    if (!last) return false;
    folder.resize(static_cast<size_t>(last - folder.c_str())); // a folder path loses only its final separator
    const char* parent = last_separator(folder.c_str());
    if (!parent) return false;
    const size_t parent_end = static_cast<size_t>(parent - folder.c_str());
    const std::string name = folder.substr(parent_end + 1);
    if (name.empty()) return false;
    folder.resize(parent_end + 1);
    return name_in_folder(folder.c_str(), name.c_str());
}

bool split_chosen_file(const char* chosen, const char* title, char* folder, char* file_name) {
    constexpr size_t size = 260;
    const char* last = last_separator(chosen);
    const size_t folder_length = last ? static_cast<size_t>(last - chosen) + 1 : 0;
    const char* name = title && title[0] ? title : (last ? last + 1 : chosen);
    // Both halves must fit whole, or the caller would join another path.
    if (folder_length > size - 1 || std::strlen(name) > size - 1 || !name[0]) return false;
    if (last) {
        std::memcpy(folder, chosen, folder_length);
        folder[folder_length] = '\0';
    }
    std::memcpy(file_name, name, std::strlen(name) + 1);
    return true;
}

} // namespace tolvex::platform
