// Opening, writing and replacing files, with the failure injection the tests use.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_handle.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace tolvex::platform {

namespace {
bool opens_for_writing(const char* mode) {
    return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
}

// The injected failures of fail_file_steps.
struct step_faults {
    long counted = 0;
    long first = 0;
    long last = 0;
};
step_faults& faults() {
    static step_faults f;
    return f;
}
// Counts one file step; false when it is to fail.
bool file_step() {
    step_faults& f = faults();
    const long n = ++f.counted;
    return !(f.first > 0 && n >= f.first && n <= f.last);
}
} // namespace

long fail_file_steps(long first, long last) {
    step_faults& f = faults();
    const long counted = f.counted;
    f = step_faults{0, first, last};
    return counted;
}

FILE* open_file(const char* path, const char* mode) {
    if (!path || !mode || !path[0]) return nullptr;
    if (!opens_for_writing(mode)) return fs_raw::open_regular_for_reading(path, mode);
    const char* fail = std::getenv("TOLVEX_FAIL_WRITES");
    if ((fail && fail[0] && std::strstr(path, fail)) || !file_step()) {
        errno = EACCES;
        return nullptr;
    }
    return fs_raw::create_for_writing(path, mode);
}

bool file_exists(const char* path) { return static_cast<bool>(file_handle(path, "rb")); }

long long regular_file_size(const char* path) {
    if (!path || !path[0]) return -1;
    return fs_raw::regular_file_size(path);
}

bool write_file(FILE* file, const void* data, size_t size) {
    if (!file || !file_step()) return false;
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool close_file(FILE* file) {
    if (!file) return false;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    return file_step() && flushed && closed;
}

bool replace_file(const char* from, const char* to) {
    if (!from || !to || !from[0] || !to[0] || !file_step()) return false;
    return fs_raw::rename_over(from, to);
}

bool remove_file(const char* path) {
    if (!path || !path[0] || !file_step()) return false;
    return fs_raw::unlink_file(path);
}

const char* process_token() { return fs_raw::process_token(); }

std::string temporary_name(const std::string& path, const char* token) {
    return path + "." + (token ? token : process_token()) + ".tmp";
}

namespace {
// Removes what writers of path killed before they put their temporaries in place left beside it.
void remove_stale_temporaries(const std::string& path) {
    const char* separator = last_separator(path.c_str());
    if (!separator) return;
    const size_t last = static_cast<size_t>(separator - path.c_str());
    const std::string folder = path.substr(0, last + 1);
    const std::string prefix = path.substr(last + 1) + ".p";
    for_each_entry(folder.c_str(), [&](const char* name, bool is_folder) {
        const std::string entry(name);
        if (is_folder || entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
            entry.compare(entry.size() - 4, 4, ".tmp") != 0)
            return;
        const std::string token = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
        if (token.find_first_not_of("0123456789") == std::string::npos) remove_file((folder + entry).c_str());
    });
}
} // namespace

bool replace_file_contents(const std::string& path, const std::string& bytes) {
    remove_stale_temporaries(path);
    const std::string temporary = temporary_name(path);
    file_handle file(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = write_file(file.get(), bytes.data(), bytes.size());
    if (file.close() && written && replace_file(temporary.c_str(), path.c_str())) return true;
    remove_file(temporary.c_str());
    return false;
}

lock_handle lock_file(const char* path, bool wait) {
    if (!path || !path[0] || !file_step()) return no_lock;
    return fs_raw::lock_file(path, wait);
}
void unlock_file(lock_handle lock) {
    if (lock != no_lock) fs_raw::unlock_file(lock);
}
std::string read_lock_note(lock_handle lock) { return lock == no_lock ? std::string() : fs_raw::read_lock_note(lock); }
bool write_lock_note(lock_handle lock, const std::string& note) {
    return lock != no_lock && file_step() && fs_raw::write_lock_note(lock, note);
}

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
