// Files on Linux: regular files only for reading, no link followed for writing, rename, flock.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/file_system.h"

namespace tolvex::platform::fs_raw {

FILE* open_regular_for_reading(const char* path, const char* mode) {
    // Without O_NONBLOCK a FIFO would wait for a writer in open.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}

FILE* create_for_writing(const char* path, const char* mode) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    flags |= std::strchr(mode, 'a') ? O_APPEND : O_TRUNC;
    if (std::strchr(mode, '+')) flags = (flags & ~O_WRONLY) | O_RDWR;
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}

long long regular_file_size(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

bool rename_over(const char* from, const char* to) { return ::rename(from, to) == 0; }

bool unlink_file(const char* path) { return ::unlink(path) == 0 || errno == ENOENT; }

const char* process_token() {
    static char token[32] = {};
    std::snprintf(token, sizeof token, "p%ld", static_cast<long>(::getpid()));
    return token;
}

lock_handle lock_file(const char* path, bool wait) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return no_lock;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return no_lock;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return no_lock;
    }
    return fd;
}

void unlock_file(lock_handle lock) {
    const int fd = static_cast<int>(lock);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

std::string read_lock_note(lock_handle lock) {
    char note[64];
    const ssize_t n = ::pread(static_cast<int>(lock), note, sizeof note, 0);
    return n > 0 ? std::string(note, static_cast<size_t>(n)) : std::string();
}

bool write_lock_note(lock_handle lock, const std::string& note) {
    const int fd = static_cast<int>(lock);
    if (::ftruncate(fd, 0) != 0) return false;
    return note.empty() || ::pwrite(fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size());
}

} // namespace tolvex::platform::fs_raw
