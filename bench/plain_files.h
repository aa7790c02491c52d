// The floors' file calls: the system's own, as a plain program makes them.
#pragma once
#include <cstdio>
#include <string>

// The file's data and size flushed to the disk: fsync, FlushFileBuffers.
bool plain_flush(std::FILE* file);
// from renamed over to: rename(2), MoveFileEx with write-through (as the platform renames).
bool plain_rename(const std::string& from, const std::string& to);
