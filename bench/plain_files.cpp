/*
 * Wraps the system's flush, rename and folder flush for both platforms and builds whole-file reads
 * and writes on them. Two global switches, durable and renamed, choose how write_bytes proceeds,
 * and durable also decides whether sync_folder does anything. The plain_ calls return false on
 * failure, while the others end in fail and rely on it not returning.
 */
#include "plain_files.h"

#if defined(_WIN32)
#include <windows.h>
// after windows.h
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "measure.h"

namespace bench {

bool plain_flush(std::FILE* file) {
    // The stream's own buffer has to reach the system first; the flush below covers only what the
    // system already holds.
    if (std::fflush(file) != 0) return false;
#if defined(_WIN32)
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

bool plain_rename(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool plain_flush_folder(const std::string& folder) {
#if defined(_WIN32)
    (void)folder;
    return true;
#else
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
#endif
}

bool durable = true;
bool renamed = false;

void write_bytes(const std::string& path, const void* data, size_t size) {
    // durable gives temporary, flush and rename; renamed alone gives temporary and rename; with
    // neither the file is overwritten in place.
    const bool through_temporary = durable || renamed;
    const std::string target = through_temporary ? path + ".floor.tmp" : path;
    std::FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) fail("cannot create " + target);
    size_t done = std::fwrite(data, 1, size, f);
    // The flush needs the open stream, but its result is judged only after fclose, so the file is
    // closed whichever step failed.
    const bool flushed = !durable || plain_flush(f);
    if (std::fclose(f) != 0 || done != size) fail("cannot write " + target);
    if (!flushed) fail("cannot flush " + target);
    if (through_temporary && !plain_rename(target, path)) fail("cannot rename " + target);
}

void sync_folder(const std::string& folder) {
    if (durable && !plain_flush_folder(folder)) fail("cannot flush " + folder);
}

void read_bytes(const std::string& path, void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot open " + path);
    size_t done = std::fread(data, 1, size, f);
    std::fclose(f);
    // Only a file shorter than size fails; bytes beyond size are not looked at.
    if (done != size) fail("short read of " + path);
}

} // namespace bench
