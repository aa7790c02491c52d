// Files on Windows: disk files only for reading, MoveFileEx over the old file, LockFileEx.
#include <windows.h>
// after windows.h
#include <io.h>

#include <cstdio>
#include <cstring>

#include "platform/file_handle.h"
#include "platform/file_system.h"

namespace tolvex::platform::fs_raw {

namespace {
HANDLE handle_of(lock_handle lock) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(lock)); }

// The lock covers one byte far past any note, so that reading and writing the note never meet it.
OVERLAPPED lock_range() {
    OVERLAPPED range{};
    range.Offset = 0;
    range.OffsetHigh = 1;
    return range;
}
} // namespace

FILE* open_regular_for_reading(const char* path, const char* mode) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    file_handle file = file_handle::adopt(std::fopen(path, mode));
    if (!file) return nullptr;
    // Devices (NUL, CON, COM1) and pipes are no files to read.
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return nullptr;
    return file.release();
}

FILE* create_for_writing(const char* path, const char* mode) { return std::fopen(path, mode); }

long long regular_file_size(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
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

bool rename_over(const char* from, const char* to) {
    return retried([&] { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; });
}

bool unlink_file(const char* path) {
    if (retried([&] { return DeleteFileA(path) != 0; })) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

const char* process_token() {
    static char token[32] = {};
    std::snprintf(token, sizeof token, "p%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    return token;
}

lock_handle lock_file(const char* path, bool wait) {
    const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return no_lock;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return no_lock;
    }
    OVERLAPPED range = lock_range();
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &range)) {
        CloseHandle(h);
        return no_lock;
    }
    return static_cast<lock_handle>(reinterpret_cast<intptr_t>(h));
}

void unlock_file(lock_handle lock) {
    OVERLAPPED range = lock_range();
    UnlockFileEx(handle_of(lock), 0, 1, 0, &range);
    CloseHandle(handle_of(lock));
}

std::string read_lock_note(lock_handle lock) {
    char note[64];
    DWORD got = 0;
    if (SetFilePointer(handle_of(lock), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return {};
    if (!ReadFile(handle_of(lock), note, sizeof note, &got, nullptr)) return {};
    return std::string(note, got);
}

bool write_lock_note(lock_handle lock, const std::string& note) {
    const HANDLE h = handle_of(lock);
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(h)) return false;
    DWORD wrote = 0;
    return note.empty() || (WriteFile(h, note.data(), static_cast<DWORD>(note.size()), &wrote, nullptr) &&
                            wrote == note.size());
}

} // namespace tolvex::platform::fs_raw
