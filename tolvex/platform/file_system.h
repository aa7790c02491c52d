// What files.cpp needs of each target's file system; nothing outside tolvex/platform/ uses it.
#pragma once
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace tolvex::platform::fs_raw {

FILE* open_regular_for_reading(const char* path, const char* mode);
FILE* create_for_writing(const char* path, const char* mode);
long long regular_file_size(const char* path);
bool rename_over(const char* from, const char* to);
bool unlink_file(const char* path);
const char* process_token();
lock_handle lock_file(const char* path, bool wait);
void unlock_file(lock_handle lock);
std::string read_lock_note(lock_handle lock);
bool write_lock_note(lock_handle lock, const std::string& note);

} // namespace tolvex::platform::fs_raw
