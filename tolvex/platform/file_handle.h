// An open file that is closed when its handle goes: the one owner of every FILE the controller opens.
#pragma once
#include <cstdio>
#include <utility>

#include "platform/platform.h"

namespace tolvex::platform {

class file_handle {
public:
    file_handle() = default;
    // Opens through open_file (its failure injection and its rules for reading and writing).
    file_handle(const char* path, const char* mode) : file_(open_file(path, mode)) {}
    // Takes over a file opened elsewhere (inside the platform corner).
    static file_handle adopt(FILE* file) {
        file_handle handle;
        handle.file_ = file;
        return handle;
    }
    ~file_handle() { discard_file(file_); }
    file_handle(file_handle&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
    file_handle& operator=(file_handle&& other) noexcept {
        std::swap(file_, other.file_);
        return *this;
    }
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    FILE* get() const { return file_; }
    // Gives the file up to the caller, who closes it.
    FILE* release() { return std::exchange(file_, nullptr); }

    // Closes a file that was only read: no error matters then.
    void reset() { *this = file_handle(); }
    // Closes with every error checked (close_file), flushed to the disk unless to_disk is false;
    // false when the file was not open.
    bool close(bool to_disk = true) { return close_file(std::exchange(file_, nullptr), to_disk); }

private:
    FILE* file_ = nullptr;
};

} // namespace tolvex::platform
