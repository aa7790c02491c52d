// What files.cpp needs of each target's file system; nothing outside tolvex/platform/ uses it.
#pragma once
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace tolvex::platform::fs_raw {

FILE* open_regular_for_reading(const char* path, const char* mode, bool follow_link);
// exclusive: fails when anything (a link included) is at path; otherwise an existing file is
// emptied. Never follows a link.
FILE* create_for_writing(const char* path, const char* mode, bool exclusive);
long long regular_file_size(const char* path);
bool rename_over(const char* from, const char* to);
bool unlink_file(const char* path);
bool hard_link(const char* existing, const char* link);
// A regular file with one name, not a link, opened for writing at its start without emptying it,
// size bytes long.
FILE* open_for_overwriting(const char* path, long long size);
// The file's data and size on the disk.
bool flush_to_disk(FILE* file);
bool flush_path_to_disk(const char* path);
void start_writeback(FILE* file);
void start_writeback_path(const char* path);
bool flush_folder(const char* folder);
const char* process_token();
unsigned long long random_bits();
// Whether the last failed call's error was a stale handle of a network file system.
bool last_error_stale();
// The system's own text for the error of the last failed call.
std::string system_reason();
// Makes the next system_reason() a full disk's (the failure injection).
void set_disk_full();

lock_handle open_lock(const char* path);
void close_lock(lock_handle lock);
bool lock_range(lock_handle lock, unsigned long long offset, bool exclusive, bool wait);
bool lock_was_busy();
void unlock_range(lock_handle lock, unsigned long long offset);

} // namespace tolvex::platform::fs_raw
