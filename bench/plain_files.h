// The floors' file calls: the system's own, as a plain program makes them.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

// The file's data and size flushed to the disk: fsync, FlushFileBuffers.
bool plain_flush(std::FILE* file);
// from renamed over to: rename(2), MoveFileEx with write-through (as the platform renames).
bool plain_rename(const std::string& from, const std::string& to);
// The folder's entries flushed to the disk: fsync of the folder; on Windows nothing (MoveFileEx
// writes them through).
bool plain_flush_folder(const std::string& folder);

// Plain buffered file I/O: the floor the controller is measured against. With durable (as the
// controller writes), each file goes to a temporary that is flushed to the disk and renamed over
// the file, and the folder is flushed once per frame (sync_folder); without, plain writes in place,
// or, with renamed, new files renamed over the old ones without any flush.
extern bool durable;
extern bool renamed;

void write_bytes(const std::string& path, const void* data, size_t size);
void sync_folder(const std::string& folder);
void read_bytes(const std::string& path, void* data, size_t size);

} // namespace bench
