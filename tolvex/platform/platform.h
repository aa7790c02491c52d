// The operating-system services the controller needs, one implementation per target.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace tolvex::platform {

#if defined(_WIN32)
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

// The largest block of pixel data moved between the image window and a file at a time. The
// Windows heap reuses a block of 64 kB, where it takes a larger one from the system and gives it
// back every time (under Wine 0.7 ms per 1 MB block, against 0.03 natively); elsewhere a larger
// block costs fewer calls into the host.
#if defined(_WIN32)
inline constexpr size_t pixel_band_bytes = size_t(1) << 16;
#else
inline constexpr size_t pixel_band_bytes = size_t(1) << 20;
#endif

// The first and the last path separator of a path, or null. Both step by characters: on win32 a
// lead byte of the system's code page and the byte after it are one character, so the second
// byte 0x5C of a CP932 character (ソ, 表) is no separator.
const char* first_separator(const char* path);
const char* last_separator(const char* path);
// Whether path ends in a separator (by characters, as above).
bool ends_in_separator(const char* path);
// The bytes of the character at text: 2 for a lead byte of the system's code page followed by a
// byte on win32, else 1; 0 at the end of the text.
int character_size(const char* text);

// The host application folder (the process executable's folder) with its final separator.
bool host_app_folder(char* buffer, int size);
// For a path ending in a separator: whether that folder exists; for a file's path: its folder.
bool folder_exists(const char* path);
// The system's lookup of one name inside a folder (parent ends with a separator): true when it
// names a folder there.
bool name_in_folder(const char* parent, const char* name);
// Whether root, a path of one name and a final separator, is a root folder of the system: a drive
// root such as C:\ on win32; natively no root is taken for a work folder.
bool root_folder_exists(const char* root);
// Creates every missing folder up to the last separator of path.
bool make_folder_path(const char* path);
// Whether path (no final separator) is a folder itself, not a link or junction to one.
bool is_plain_folder(const char* path);
// Makes the folder at path (no final separator) when nothing is there: true when a plain folder
// is there then. Looks first, so that a folder already there costs no change to its parent.
bool make_plain_folder(const char* path);
// The system folder picker; on OK the chosen folder with a final separator into path (260+2 bytes).
bool choose_folder(void* owner, char* path);
// The system save-file picker. filter: pairs of description and pattern, each ended by NUL,
// the list ended by a second NUL. folder and file_name: 260 bytes each.
bool choose_save_file(void* owner, const char* filter, const char* title, char* folder, char* file_name);
// Splits a chosen file's full path into its folder (up to and including the last separator) and
// its name (title, when given, else the part after the separator); both must fit their 260-byte
// buffers whole, or nothing is written and the answer is false.
bool split_chosen_file(const char* chosen, const char* title, char* folder, char* file_name);
// UTF-8 to the system's OEM (or locale) code page, cut to size - 1 bytes and terminated.
void utf8_to_oem_text(const char* source, char* destination, int size);

// Files. Every file the controller creates or reads goes through open_file, the one place where
// tests inject a failure: with TOLVEX_FAIL_WRITES set to a text, opening for writing any path that
// contains that text fails as on a full disk. Reading opens only a regular file: a folder, FIFO or
// device does not open, and nothing waits for a writer. Writing never follows a symbolic link
// (native); an "x" in mode creates the file exclusively: it fails when any file or link has the name.
FILE* open_file(const char* path, const char* mode);
// Reading a regular file that is not reached through a link (result files read to be copied or
// shown: a link to another file is no result of the controller's).
FILE* open_regular_file(const char* path, const char* mode);
// A regular file that can be opened for reading, not reached through a link.
bool file_exists(const char* path);
// The size of the regular file at path; -1 when there is none (a link to one included).
long long regular_file_size(const char* path);
// Why a file of bytes bytes cannot be written beside path now: the system's reason of the first
// step that fails writing one under a temporary name of its own (removed again); empty when none
// fails. For a file another program could not write (the host), whose reason it does not give.
// The thread's last file failure is left as it was.
std::string write_refusal(const std::string& path, long long bytes);
// Reading count elements of size bytes; what fread answers. On a network file system a file that
// another machine replaced since it was opened can give "Stale file handle" (ESTALE) instead:
// read_went_stale then answers true on this thread until the next read, and the reader opens the
// file again by name, once, and reads it from its start.
size_t read_elements(FILE* file, void* data, size_t size, size_t count);
bool read_went_stale();
// Test hook: the next count reads through read_elements, on any thread, fail as on a stale handle.
void fail_reads_as_stale(int count);
// Writing and closing with every error checked (a full disk may show only at the close). A file
// is flushed to the disk (fsync, FlushFileBuffers) before it is closed, unless to_disk is false.
bool write_file(FILE* file, const void* data, size_t size);
bool close_file(FILE* file, bool to_disk = true);
// Closes a file whose errors no longer matter (one only read, or one given up).
void discard_file(FILE* file);
// Starts writing what was written to file out to the disk without waiting for it (Linux; nothing
// elsewhere): files flushed together later (flush_to_disk) then reach the disk side by side.
void start_writeback(FILE* file);
// Whether start_writeback does that here; where it does not, a file the controller writes is best
// flushed as it is closed, through its own handle, rather than opened again to be flushed.
#if defined(_WIN32)
inline constexpr bool writeback_behind = false;
#else
inline constexpr bool writeback_behind = true;
#endif
// The same for a file another program wrote (the host), by its path; nothing when it is no regular file.
void start_writeback(const char* path);
// A file another program wrote (the host) flushed to the disk; false when it is no regular file.
bool flush_to_disk(const char* path);
// A folder's entries flushed to the disk after files were renamed into it (native; on win32 the
// renames write through).
bool flush_folder(const char* folder);
// Benchmarks: durable false leaves every flush out (the figures of unsynced writing).
void set_durable_writes(bool durable);
// Puts the file from in the place of to in one step, the old file replaced (never removed first).
// A link at to is replaced, its target left alone.
bool replace_file(const char* from, const char* to);
// Removes a file or a link, never a folder; true when nothing is left under the name.
bool remove_file(const char* path);
// A second name for the file at existing (a hard link), made only where nothing has the name
// link; false when it cannot be made (no file there, no hard links on the file system). Logged as
// the step "link EXISTING > LINK".
bool link_file(const char* existing, const char* link);
// An existing file opened to be written over in place from its start, made size bytes long first:
// only a regular file with this one name, not reached through a link (none another name shares,
// none open elsewhere on win32); null otherwise, the failure noted, as open_file fails (and with
// its failure injection). Logged as the step "overwrite PATH".
FILE* open_for_overwriting(const char* path, long long size);

// The file and the system's reason of the calling thread's last failed file step (open for
// writing, write, flush, close, rename); steps that only clean up leave it alone.
struct file_failure {
    std::string path;
    std::string reason;
};
const file_failure& last_file_failure();
void clear_file_failure();
void note_file_failure(const std::string& path, const std::string& reason);

// The process's part of temporary names: "p<pid>".
const char* process_token();
// 64 bits from the system's random source.
unsigned long long random_bits();
// A fresh token for one writer's temporaries: the process's part and a random one,
// "p<pid>r<8 hex digits>".
std::string new_write_token();
// The temporary name beside path under which the writer of token writes it: ".<token>.tmp" before
// the file name's extension (appended when it has none), so that the name keeps its extension.
std::string temporary_name(const std::string& path, const std::string& token);
// For a file name (no folder): the token of the first temporary mark in it, or empty when the
// name is no temporary of this scheme. final_name: the name without that mark.
std::string temporary_token(const std::string& name, std::string* final_name = nullptr);
// Writes bytes to a temporary beside path, flushes it and puts it in place; false (and no
// temporary left) when any step fails, the old file then stays as it was. Temporaries of path
// that killed writers left are removed first (for the few files that one process at a time writes).
bool replace_file_contents(const std::string& path, const std::string& bytes);
// The same without looking for other writers' temporaries and without flushing the folder (for
// files many are written of, whose folder their caller flushes). to_disk false leaves the file
// itself unflushed too: for a file written for another writer that flushes it before it puts it
// in place (what a host writes under a plug-in's temporary name).
bool write_file_replacing(const std::string& path, const std::string& bytes, bool to_disk = true);
// The host's writers: a file not there yet is created exclusively (no link followed) and written
// in its place, as a host writes the temporary it is given; one that is there is replaced through
// a temporary (write_file_replacing). Under Wine every new name costs a look through the whole
// folder, and the temporary's own temporary took two. to_disk as above.
bool write_file_new_or_replacing(const std::string& path, const std::string& bytes, bool to_disk = true);
// Test hook: the file steps (open for writing, write, close, flush, rename, remove, lock) numbered
// first to last from this call on fail, as a full disk or a killed process would make them fail.
// fail_file_steps(0, 0) switches it off. Answers the number of steps counted since the last call.
long fail_file_steps(long first, long last);
// Test hook: while log is set, each file step is added to it as "STEP PATH" (create, flush,
// close, rename FROM > TO, remove, flush-folder, lock).
void log_file_steps(std::vector<std::string>* log);
// Test hook: observer sees each step as it is logged, in the thread that takes it, before it runs
// (an empty observer switches it off).
void observe_file_steps(std::function<void(const std::string&)> observer);
// A step that cannot fail, only logged and observed ("wait" for a lock another holds).
void note_file_step(const char* what, const std::string& path);

// Lock files: advisory locks on single bytes of a lock file. The file is created when missing,
// never written and never emptied; it is opened only when it is a regular file with one name and
// not through a link (a user's file of that name, or a hard link to one, is never a lock).
using lock_handle = long long;
inline constexpr lock_handle no_lock = -1;
lock_handle open_lock_file(const char* path);
void close_lock_file(lock_handle lock);
// wait false: answers false at once when another holds a lock on the byte that conflicts.
bool lock_range(lock_handle lock, unsigned long long offset, bool exclusive, bool wait);
// Right after lock_range answered false on the same thread: whether a conflicting holder was the
// reason (not an error of the lock file or of its file system).
bool lock_was_busy();
void unlock_range(lock_handle lock, unsigned long long offset);

// Libraries.
using module_handle = void*;
module_handle load_library(const char* path);
// Why the calling thread's last load_library answered null, in the system loader's words (a wrong
// architecture, a missing dependency, not a library), without the library's own path.
std::string load_library_error();
void free_library(module_handle module);
void* find_export(module_handle module, const char* name);
// Every name in the library's own export table, in table order; false when the table cannot be
// read (the caller then looks names up one by one).
bool for_each_export_name_raw(module_handle module, void (*fn)(void* context, const char* name), void* context);
template <class F>
bool for_each_export_name(module_handle module, F&& fn) {
    return for_each_export_name_raw(
        module, [](void* c, const char* name) { (*static_cast<std::remove_reference_t<F>*>(c))(name); }, &fn);
}

// Folder enumeration: every entry of folder except "." and "..", in the system's order.
// fn(name, is_folder) is called for each. Symbolic links and junctions are never reported as
// folders, so that no walk follows one into a loop.
template <class F>
void for_each_entry(const char* folder, F&& fn);
void for_each_entry_raw(const char* folder, void (*fn)(void* context, const char* name, bool is_folder), void* context);
template <class F>
void for_each_entry(const char* folder, F&& fn) {
    for_each_entry_raw(
        folder, [](void* c, const char* name, bool is_folder) { (*static_cast<std::remove_reference_t<F>*>(c))(name, is_folder); },
        &fn);
}

} // namespace tolvex::platform
