// Files on Windows: disk files only for reading, exclusive creation, FlushFileBuffers,
// MoveFileExW over the old file with write-through, LockFileEx byte ranges.
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <ntsecapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_handle.h"
#include "platform/file_system.h"

namespace tolvex::platform::fs_raw {

namespace {
HANDLE handle_of(lock_handle lock) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(lock)); }
HANDLE handle_of(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

OVERLAPPED range_at(unsigned long long offset) {
    OVERLAPPED range{};
    range.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    range.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return range;
}

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// What an open file is. Not GetFileInformationByHandle: it also fetches the volume's serial
// number, which under Wine is a request to its mount manager process (0.6 ms, against 3 us here).
struct file_facts {
    DWORD attributes = 0;
    DWORD links = 0;
    bool directory = false;
};
bool facts_of(HANDLE h, file_facts& facts) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard))
        return false;
    facts.attributes = tag.FileAttributes;
    facts.links = standard.NumberOfLinks;
    facts.directory = standard.Directory || (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return true;
}

// A path of the system's code page in UTF-16, for the wide calls.
std::wstring wide(const char* path) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// A reader of the old file (another process) may hold it open for a moment, and Windows neither
// replaces nor removes a file that is open: such a step is tried again for up to half a second.
template <class Step>
bool retried(Step step) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (step()) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
        Sleep(10);
    }
    return false;
}
} // namespace

FILE* open_regular_for_reading(const char* path, const char* mode, bool follow_link) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (!follow_link && is_link(attributes)))
        return nullptr;
    file_handle file = file_handle::adopt(std::fopen(path, mode));
    if (!file) return nullptr;
    // Devices (NUL, CON, COM1) and pipes are no files to read.
    const HANDLE h = handle_of(file.get());
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return nullptr;
    return file.release();
}

FILE* create_for_writing(const char* path, const char* mode, bool exclusive) {
    if (!exclusive) return std::fopen(path, mode);
    // CREATE_NEW fails on any name that is there, a link included: nothing is written through one.
    const HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const bool binary = std::strchr(mode, 'b') != nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* file = _fdopen(fd, binary ? "wb" : "w");
    if (!file) _close(fd);
    return file;
}

long long regular_file_size(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    // A link is no regular file: nothing of a result is reached through one.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool rename_over(const char* from, const char* to) {
    const std::wstring wide_from = wide(from), wide_to = wide(to);
    if (wide_from.empty() || wide_to.empty()) return false;
    return retried([&] {
        return MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

bool unlink_file(const char* path) {
    if (retried([&] { return DeleteFileA(path) != 0; })) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool hard_link(const char* existing, const char* link) {
    const std::wstring wide_existing = wide(existing), wide_link = wide(link);
    return !wide_existing.empty() && !wide_link.empty() &&
           CreateHardLinkW(wide_link.c_str(), wide_existing.c_str(), nullptr) != 0;
}

// Shared with nobody while it is written: a file another process holds open is not written over.
FILE* open_for_overwriting(const char* path, long long size) {
    const HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    file_facts facts;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (!facts_of(h, facts) || facts.directory || is_link(facts.attributes) || facts.links != 1 ||
        GetFileType(h) != FILE_TYPE_DISK || !SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) {
        CloseHandle(h);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
    return file;
}

// Windows has no writing back without waiting: the data goes out when it is flushed.
void start_writeback(FILE* file) { std::fflush(file); }
void start_writeback_path(const char*) {}

bool flush_to_disk(FILE* file) {
    const HANDLE h = handle_of(file);
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
}

bool flush_path_to_disk(const char* path) {
    const HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    file_facts facts;
    const bool flushed = GetFileType(h) == FILE_TYPE_DISK && facts_of(h, facts) && !is_link(facts.attributes) &&
                         FlushFileBuffers(h) != 0;
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return flushed;
}

// A folder's entries are written through by MoveFileEx (MOVEFILE_WRITE_THROUGH).
bool flush_folder(const char*) { return true; }

const char* process_token() {
    static char token[32] = {};
    std::snprintf(token, sizeof token, "p%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    return token;
}

unsigned long long random_bits() {
    unsigned long long bits = 0;
    if (RtlGenRandom(&bits, sizeof bits)) return bits;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart) ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 40);
}

std::string system_reason() {
    const DWORD error = GetLastError();
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                   sizeof text, nullptr);
    std::string reason(text, n);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
    if (reason.empty()) reason = "error " + std::to_string(error);
    return reason;
}

void set_disk_full() { SetLastError(ERROR_DISK_FULL); }

lock_handle open_lock(const char* path) {
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A folder the user may only read has no writer to wait for; its lock is only read.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        h = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return no_lock;
    file_facts facts;
    // Only a disk file with this one name: never a link, a device or another name of a user's file.
    if (GetFileType(h) != FILE_TYPE_DISK || !facts_of(h, facts) || is_link(facts.attributes) || facts.directory ||
        facts.links != 1) {
        CloseHandle(h);
        SetLastError(ERROR_INVALID_PARAMETER);
        return no_lock;
    }
    return static_cast<lock_handle>(reinterpret_cast<intptr_t>(h));
}

void close_lock(lock_handle lock) { CloseHandle(handle_of(lock)); }

bool lock_range(lock_handle lock, unsigned long long offset, bool exclusive, bool wait) {
    OVERLAPPED range = range_at(offset);
    const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(handle_of(lock), flags, 0, 1, 0, &range) != 0;
}

// Windows reports no stale handles: a file replaced on a share reads on as the old one.
bool last_error_stale() { return false; }

bool lock_was_busy() { return GetLastError() == ERROR_LOCK_VIOLATION; }

void unlock_range(lock_handle lock, unsigned long long offset) {
    OVERLAPPED range = range_at(offset);
    UnlockFileEx(handle_of(lock), 0, 1, 0, &range);
}

} // namespace tolvex::platform::fs_raw
