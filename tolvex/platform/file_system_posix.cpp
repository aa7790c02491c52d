// Files on Linux: regular files only for reading, no link followed for writing, rename, fsync,
// open-file-description byte-range locks.
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/file_system.h"
#include "platform/worker_thread.h"

namespace tolvex::platform::fs_raw {

namespace {
// A regular file with this one name; a hard link to another file (a user's document) is not one
// of the controller's own.
bool sole_regular_file(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// A regular file opened for reading (non-blocking), or -1 (EINVAL when something else is there).
// Without O_NONBLOCK a FIFO would wait for a writer in open.
int open_regular(const char* path, bool follow_link) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    ::close(fd);
    errno = EINVAL;
    return -1;
}
} // namespace

FILE* open_regular_for_reading(const char* path, const char* mode, bool follow_link) {
    const int fd = open_regular(path, follow_link);
    if (fd < 0) return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}

FILE* create_for_writing(const char* path, const char* mode, bool exclusive) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (exclusive) flags |= O_EXCL;
    flags |= std::strchr(mode, 'a') ? O_APPEND : O_TRUNC;
    // The access modes are values, not separate bits, so O_WRONLY must be taken out before O_RDWR
    // goes in.
    if (std::strchr(mode, '+')) flags = (flags & ~O_WRONLY) | O_RDWR;
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    char plain_mode[4] = {};
    std::strncpy(plain_mode, mode, 3);
    // Only the exclusive argument decides O_EXCL; an x in the mode is dropped here. Moving
    // strlen(x) bytes from x + 1 includes the terminator: "wx+" becomes "w+".
    if (char* x = std::strchr(plain_mode, 'x')) std::memmove(x, x + 1, std::strlen(x));
    FILE* file = ::fdopen(fd, plain_mode);
    if (!file) ::close(fd);
    return file;
}

// A link is no regular file: nothing of a result is reached through one.
long long regular_file_size(const char* path) {
    struct stat st;
    if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// The file a rename replaces is held (a path descriptor, which opens nothing) and let go by a
// thread of its own: freeing a file's storage costs ext4 about a third of a millisecond, which
// the renaming thread need not wait for. With worker threads off it is let go at once.
bool rename_over(const char* from, const char* to) {
    const int replaced = ::open(to, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const bool renamed = ::rename(from, to) == 0;
    if (replaced < 0) return renamed;
    const int saved = errno;
    if (renamed && worker_threads_on()) {
        static worker_thread releaser;
        releaser.post([replaced] { ::close(replaced); });
    } else {
        ::close(replaced);
    }
    errno = saved;
    return renamed;
}

// A file already gone counts as removed.
bool unlink_file(const char* path) { return ::unlink(path) == 0 || errno == ENOENT; }

bool hard_link(const char* existing, const char* link) { return ::link(existing, link) == 0; }

FILE* open_for_overwriting(const char* path, long long size) {
    // Non-blocking: a FIFO under the name waits for no reader.
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        errno = EMLINK;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (st.st_size != static_cast<off_t>(size) && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "wb"); // fdopen empties nothing
    if (!file) ::close(fd);
    return file;
}

// Covers only what has reached the kernel, so the caller must fflush the FILE first.
bool flush_to_disk(FILE* file) { return ::fsync(::fileno(file)) == 0; }

void start_writeback(FILE* file) {
    // A length of 0 means up to the end of the file. This only starts the writing and does not
    // wait for it, so it is no substitute for fsync.
    if (std::fflush(file) == 0) ::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void start_writeback_path(const char* path) {
    const int fd = open_regular(path, false);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

bool flush_path_to_disk(const char* path) {
    const int fd = open_regular(path, false);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return flushed;
}

bool flush_folder(const char* folder) {
    // Syncing the directory itself is what makes a rename or a new name in it durable.
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return flushed;
}

const char* process_token() {
    static char token[32] = {};
    // Written anew on each call, so a forked child gets its own process id.
    std::snprintf(token, sizeof token, "p%ld", static_cast<long>(::getpid()));
    return token;
}

unsigned long long random_bits() {
    unsigned long long bits = 0;
    // Early after boot GRND_NONBLOCK makes this fail instead of waiting; the clock and the process
    // id are then mixed instead.
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<unsigned long long>(now.tv_nsec) << 20) ^ static_cast<unsigned long long>(now.tv_sec) ^
           (static_cast<unsigned long long>(::getpid()) << 40);
}

std::string system_reason() { return std::strerror(errno); }

void set_disk_full() { errno = ENOSPC; }

lock_handle open_lock(const char* path) {
    // Opened as it is when it is there: a create takes the folder's own lock, which the threads
    // putting files in place in that folder hold for every rename.
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path, flags);
    if (fd < 0 && errno == ENOENT) fd = ::open(path, flags | O_CREAT, 0666);
    // A folder the user may only read has no writer to wait for; its lock is only read.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return no_lock;
    if (!sole_regular_file(fd)) {
        ::close(fd);
        errno = EINVAL;
        return no_lock;
    }
    return fd;
}

void close_lock(lock_handle lock) { ::close(static_cast<int>(lock)); }

bool lock_range(lock_handle lock, unsigned long long offset, bool exclusive, bool wait) {
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock range {};
    // A write lock needs a descriptor open for writing, so an exclusive request fails on a lock
    // that open_lock could open only for reading.
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    // Each offset is a lock of its own one byte long, and the byte need not exist in the file.
    range.l_len = 1;
    int rc;
    // A signal can interrupt the wait, which is then begun again. Without wait, a range held by
    // another gives false at once.
    do {
        rc = ::fcntl(static_cast<int>(lock), wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool last_error_stale() { return errno == ESTALE; }

bool lock_was_busy() { return errno == EAGAIN || errno == EACCES; }

void unlock_range(lock_handle lock, unsigned long long offset) {
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    // Must match the single byte that lock_range took, or neighbouring offsets would be released
    // too.
    range.l_len = 1;
    ::fcntl(static_cast<int>(lock), F_OFD_SETLK, &range);
}

} // namespace tolvex::platform::fs_raw
