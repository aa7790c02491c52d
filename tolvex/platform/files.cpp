// Opening, writing and replacing files, with the failure injection the tests use.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_handle.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace tolvex::platform {

namespace {
// Opens, writes, closes, replaces and locks files by wrapping the fs_raw calls in argument checks,
// counted steps and failure notes. A write runs through open_file, write_file and close_file, and
// the FILE's path is remembered in between so that a later failure can name it. The step counters
// and remembered paths sit behind one mutex, while the failure note and the stale-read flag belong
// to each thread. Replacing a file means writing a temporary beside it, closing that, then
// renaming it over the target. The system's error is overwritten by later calls, so failures are
// noted promptly.
bool opens_for_writing(const char* mode) {
    return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
}

// The injected failures of fail_file_steps and the step log.
struct step_faults {
    // Steps are numbered from 1 since the last fail_file_steps, and first to last is an inclusive
    // range: 3 and 4 fail the third and fourth steps. A first of 0 fails nothing.
    long counted = 0;
    long first = 0;
    long last = 0;
};
struct file_steps {
    // Guards the other members, which all threads share. It is not recursive, so no function that
    // takes it may be called while it is held.
    std::mutex guard;
    step_faults faults;
    // Borrowed: the vector must outlive its use here, until log_file_steps is given another one or
    // null.
    std::vector<std::string>* log = nullptr;
    std::function<void(const std::string&)> observer;
    std::vector<std::pair<FILE*, std::string>> open_for_writing; // to name a file whose write fails
    bool durable = true;
};
file_steps& steps() {
    static file_steps s;
    return s;
}
// Counts one file step and logs it; false when it is to fail (as on a full disk).
bool file_step(const char* what, const std::string& path) {
    file_steps& s = steps();
    std::function<void(const std::string&)> observer;
    bool fails = false;
    {
        std::lock_guard<std::mutex> hold(s.guard);
        if (s.log) s.log->push_back(std::string(what) + " " + path);
        // Copied so that it can be called after the lock is released; an observer that itself
        // opens or writes a file would otherwise deadlock on the guard.
        observer = s.observer;
        const long n = ++s.faults.counted;
        fails = s.faults.first > 0 && n >= s.faults.first && n <= s.faults.last;
    }
    if (observer) observer(std::string(what) + " " + path);
    // Set after the observer has run, so that nothing the observer does replaces the error the
    // caller is about to read through system_reason.
    if (fails) fs_raw::set_disk_full();
    return !fails;
}
// The failure names the file the user knows: a temporary's by the file it is written for.
std::string final_path_of(const char* path);
void note_failure(const std::string& path) { note_file_failure(final_path_of(path.c_str()), fs_raw::system_reason()); }

std::string path_of(FILE* file) {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    for (const auto& [f, path] : s.open_for_writing)
        if (f == file) return path;
    // An empty path means the file was not opened for writing here; close_file then skips the disk
    // flush and the counted close step.
    return {};
}
// A FILE closed without close_file may come back for another file: its entry is replaced.
void remember_path(FILE* file, const char* path) {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    for (auto& [f, p] : s.open_for_writing)
        if (f == file) {
            p = path;
            return;
        }
    s.open_for_writing.emplace_back(file, path);
}
void forget_path(FILE* file) {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    auto& open = s.open_for_writing;
    for (auto it = open.begin(); it != open.end(); ++it)
        if (it->first == file) {
            open.erase(it);
            return;
        }
}
bool durable() {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    return s.durable;
}

// The file a temporary's path is written for (the path itself when it is none).
std::string final_path_of(const char* path) {
    const char* separator = last_separator(path);
    const std::string folder(path, separator ? static_cast<size_t>(separator - path) + 1 : 0);
    std::string final_name;
    if (temporary_token(path + folder.size(), &final_name).empty()) return path;
    return folder + final_name;
}

bool is_hex(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos; }
bool is_decimal(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos; }
} // namespace

// Restarts the count and returns the old one. A test can run once with 0, 0 to learn how many
// steps an operation takes, then fail them one by one.
long fail_file_steps(long first, long last) {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    const long counted = s.faults.counted;
    s.faults = step_faults{0, first, last};
    return counted;
}

void log_file_steps(std::vector<std::string>* log) {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    s.log = log;
}

void observe_file_steps(std::function<void(const std::string&)> observer) {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    s.observer = std::move(observer);
}

// Logs and reports a step without counting it, so the numbers that fail_file_steps refers to do
// not shift.
void note_file_step(const char* what, const std::string& path) {
    file_steps& s = steps();
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard<std::mutex> hold(s.guard);
        if (s.log) s.log->push_back(std::string(what) + " " + path);
        observer = s.observer;
    }
    if (observer) observer(std::string(what) + " " + path);
}

void set_durable_writes(bool on) {
    file_steps& s = steps();
    std::lock_guard<std::mutex> hold(s.guard);
    s.durable = on;
}

namespace {
// Each thread's own: the file steps of a worker thread and those of the host's do not mix.
file_failure& thread_failure() {
    thread_local file_failure failure;
    return failure;
}
} // namespace

const file_failure& last_file_failure() { return thread_failure(); }
void clear_file_failure() { thread_failure() = file_failure{}; }
void note_file_failure(const std::string& path, const std::string& reason) {
    thread_failure() = file_failure{path, reason};
}

namespace {
// The failure injection of a file opened for writing: false (the failure noted) when it is to fail.
bool may_write(const char* what, const char* path) {
    // Matches any part of the temporary's path or of the path it stands for, so naming the target
    // is enough to fail its temporary. A variable set to nothing is ignored, because strstr would
    // find an empty text in every path.
    const char* fail = std::getenv("TOLVEX_FAIL_WRITES");
    if (fail && fail[0] && (std::strstr(path, fail) || std::strstr(final_path_of(path).c_str(), fail))) {
        fs_raw::set_disk_full();
        note_failure(path);
        return false;
    }
    if (!file_step(what, path)) {
        note_failure(path);
        return false;
    }
    return true;
}
} // namespace

FILE* open_file(const char* path, const char* mode) {
    if (!path || !mode || !path[0]) return nullptr;
    // Reading follows links, counts no step and notes no failure; only opening for writing does
    // the bookkeeping below.
    if (!opens_for_writing(mode)) return fs_raw::open_regular_for_reading(path, mode, true);
    if (!may_write("create", path)) return nullptr;
    FILE* file = fs_raw::create_for_writing(path, mode, std::strchr(mode, 'x') != nullptr);
    if (!file) {
        note_failure(path);
        return nullptr;
    }
    remember_path(file, path);
    return file;
}

namespace {
std::atomic<int> stale_reads_to_fail{0};
thread_local bool last_read_stale = false;
} // namespace

// Returns the number of whole elements read, like fread. A short count alone does not tell the end
// of the file from a stale handle, so read_went_stale must be asked on the same thread before its
// next read.
size_t read_elements(FILE* file, void* data, size_t size, size_t count) {
    last_read_stale = false;
    if (!file) return 0;
    // Takes one of the requested stale failures. A failed exchange reloads left with the current
    // value, so threads reading at once never use up more than were asked for, and the loop ends
    // at zero.
    for (int left = stale_reads_to_fail; left > 0;)
        if (stale_reads_to_fail.compare_exchange_weak(left, left - 1)) {
            last_read_stale = true;
            return 0;
        }
    // Cleared so that an error left by an earlier call is not taken for one of this read.
    errno = 0;
    const size_t got = std::fread(data, size, count, file);
    if (got < count && std::ferror(file) && fs_raw::last_error_stale()) last_read_stale = true;
    return got;
}

bool read_went_stale() { return last_read_stale; }

void fail_reads_as_stale(int count) { stale_reads_to_fail = count; }

FILE* open_regular_file(const char* path, const char* mode) {
    if (!path || !mode || !path[0] || opens_for_writing(mode)) return nullptr;
    return fs_raw::open_regular_for_reading(path, mode, false);
}

// The temporary handle closes the file at the end of the expression. Links, folders and files that
// cannot be opened for reading count as absent.
bool file_exists(const char* path) { return static_cast<bool>(file_handle::adopt(open_regular_file(path, "rb"))); }

long long regular_file_size(const char* path) {
    if (!path || !path[0]) return -1;
    return fs_raw::regular_file_size(path);
}

// A write of no bytes still counts as a step but never touches data. On failure the file stays
// open and the caller must still close or discard it.
bool write_file(FILE* file, const void* data, size_t size) {
    if (!file) return false;
    if (!file_step("write", path_of(file)) || (size != 0 && std::fwrite(data, 1, size, file) != size)) {
        note_failure(path_of(file));
        return false;
    }
    return true;
}

// The FILE is closed whatever the result, so the caller must not use it again even after false.
// The order matters: the C buffer goes to the system first, then the system's data to the disk,
// then the handle is closed.
bool close_file(FILE* file, bool to_disk) {
    if (!file) return false;
    const std::string path = path_of(file);
    // Forgotten before fclose, since another thread may be given the same FILE address as soon as
    // it is closed, and its new entry would be the one erased.
    forget_path(file);
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    bool on_disk = true;
    if (flushed && to_disk && durable() && !path.empty()) on_disk = file_step("flush", path) && fs_raw::flush_to_disk(file);
    // Noted before fclose, which may replace the system's error with its own.
    if (!on_disk) note_failure(path);
    else if (!flushed) note_failure(path);
    const bool closed = std::fclose(file) == 0;
    if (!path.empty() && !file_step("close", path)) {
        note_failure(path);
        return false;
    }
    if (flushed && on_disk && !closed) note_failure(path);
    return flushed && on_disk && closed;
}

// Closes without counting a step or noting a failure, for files whose content no longer matters;
// file_handle's destructor relies on it accepting null.
void discard_file(FILE* file) {
    if (!file) return;
    forget_path(file);
    std::fclose(file);
}

void start_writeback(FILE* file) {
    if (file && durable()) fs_raw::start_writeback(file);
}

void start_writeback(const char* path) {
    if (path && path[0] && durable()) fs_raw::start_writeback_path(path);
}

bool flush_to_disk(const char* path) {
    if (!path || !path[0]) return false;
    // With durable writes off nothing is flushed, but a missing file, a link or a folder still
    // gives false.
    if (!durable()) return fs_raw::regular_file_size(path) >= 0;
    if (!file_step("flush", path) || !fs_raw::flush_path_to_disk(path)) {
        note_failure(path);
        return false;
    }
    return true;
}

bool flush_folder(const char* folder) {
    if (!folder || !folder[0]) return false;
    if (!durable()) return true;
    if (!file_step("flush-folder", folder) || !fs_raw::flush_folder(folder)) {
        note_failure(folder);
        return false;
    }
    return true;
}

// The failure is noted under the target's path, the name the user knows. The source stays where it
// is, so the caller has to remove it.
bool replace_file(const char* from, const char* to) {
    if (!from || !to || !from[0] || !to[0]) return false;
    if (!file_step("rename", std::string(from) + " > " + to) || !fs_raw::rename_over(from, to)) {
        note_failure(to);
        return false;
    }
    return true;
}

// A file that is already gone counts as removed. No failure is noted, so a cleanup after a failed
// write keeps that write's reason.
bool remove_file(const char* path) {
    if (!path || !path[0] || !file_step("remove", path)) return false;
    return fs_raw::unlink_file(path);
}

bool link_file(const char* existing, const char* link) {
    if (!existing || !link || !existing[0] || !link[0]) return false;
    return file_step("link", std::string(existing) + " > " + link) && fs_raw::hard_link(existing, link);
}

// Keeps the old bytes and sets the length to size, so the caller must write the whole range. Bad
// arguments are refused before may_write and use up no step.
FILE* open_for_overwriting(const char* path, long long size) {
    if (!path || !path[0] || size < 0 || !may_write("overwrite", path)) return nullptr;
    FILE* file = fs_raw::open_for_overwriting(path, size);
    if (!file) {
        note_failure(path);
        return nullptr;
    }
    remember_path(file, path);
    return file;
}

const char* process_token() { return fs_raw::process_token(); }

unsigned long long random_bits() { return fs_raw::random_bits(); }

std::string new_write_token() {
    char random[16];
    // The mask keeps 32 bits, so the text is exactly the eight digits temporary_token demands; a
    // wider long would print more. Process 1234 could give p1234r0000abcd.
    std::snprintf(random, sizeof random, "%08lx", static_cast<unsigned long>(fs_raw::random_bits() & 0xffffffffu));
    return std::string(process_token()) + "r" + random;
}

// The mark goes before the extension, which the temporary therefore keeps: out/a.txt with token
// p12r0000abcd becomes out/a.p12r0000abcd.tmp.txt. A dot in a folder's name is no extension, so
// out.d/a gets the mark at its end. The result lies in the target's folder, as the later rename
// needs.
std::string temporary_name(const std::string& path, const std::string& token) {
    const char* separator = last_separator(path.c_str());
    const size_t name_start = separator ? static_cast<size_t>(separator - path.c_str()) + 1 : 0;
    const size_t dot = path.rfind('.');
    const size_t at = dot != std::string::npos && dot >= name_start ? dot : path.size();
    return path.substr(0, at) + "." + token + ".tmp" + path.substr(at);
}

// Returns the token of the first mark in name, or empty text when there is none; final_name is
// written only when a mark is found.
std::string temporary_token(const std::string& name, std::string* final_name) {
    // ".p<digits>r<8 hex>.tmp" followed by the end or the extension's dot
    for (size_t at = name.find(".p"); at != std::string::npos; at = name.find(".p", at + 1)) {
        // A name may hold ".p" for other reasons, so a mismatch moves on to the next one: in
        // a.part.p12r0000abcd.tmp.txt the first try finds "a" where digits belong.
        const size_t r = name.find('r', at + 2);
        const size_t tmp = name.find(".tmp", at + 2);
        if (r == std::string::npos || tmp == std::string::npos || r > tmp) continue;
        if (!is_decimal(name.substr(at + 2, r - at - 2)) || tmp - r - 1 != 8 || !is_hex(name.substr(r + 1, 8))) continue;
        const size_t end = tmp + 4;
        if (end != name.size() && name[end] != '.') continue;
        if (final_name) {
            // without every mark: a temporary of a temporary (the host's own) names the same file
            *final_name = name.substr(0, at) + name.substr(end);
            std::string rest;
            while (!temporary_token(*final_name, &rest).empty()) *final_name = rest;
        }
        return name.substr(at + 1, tmp - at - 1);
    }
    return {};
}

// Tests whether bytes more can be written beside path by really writing a probe file; returns
// empty text when it worked, otherwise the reason.
std::string write_refusal(const std::string& path, long long bytes) {
    // A copy, because the note is cleared next; it is put back at the end so that the probe leaves
    // the caller's last failure as it was.
    const file_failure before = last_file_failure();
    clear_file_failure();
    const std::string probe = temporary_name(path, new_write_token());
    bool written = false;
    {
        file_handle file(probe.c_str(), "wbx");
        written = static_cast<bool>(file);
        const std::vector<char> block(size_t(1) << 16);
        // Writes blocks of 65536 bytes and a shorter last one: 100000 bytes go out as 65536 and
        // 34464. A size of zero or less only tests the creation.
        for (long long left = bytes; written && left > 0; left -= static_cast<long long>(block.size()))
            written = write_file(file.get(), block.data(), static_cast<size_t>(std::min<long long>(left, static_cast<long long>(block.size()))));
        // close stands first so that it runs even after a failed write. The reason is then read
        // before remove_file can change the system's error.
        written = file.close(false) && written;
    }
    std::string reason = written ? std::string() : last_file_failure().reason;
    if (!written && reason.empty()) reason = fs_raw::system_reason();
    remove_file(probe.c_str());
    thread_failure() = before;
    return reason;
}

namespace {
// Removes what writers of path killed before they put their temporaries in place left beside it:
// temporaries of this scheme and the earlier "NAME.p<pid>.tmp".
void remove_stale_temporaries(const std::string& path) {
    const char* separator = last_separator(path.c_str());
    // A path without a folder part is left alone, as there is no folder to list.
    if (!separator) return;
    const size_t last = static_cast<size_t>(separator - path.c_str());
    const std::string folder = path.substr(0, last + 1);
    const std::string name = path.substr(last + 1);
    const std::string old_prefix = name + ".p";
    for_each_entry(folder.c_str(), [&](const char* entry_name, bool is_folder) {
        const std::string entry(entry_name);
        if (is_folder) return;
        std::string final_name;
        bool stale = !temporary_token(entry, &final_name).empty() && final_name == name;
        // The length check demands at least one character between prefix and ending, so for a.txt
        // the entry a.txt.p123.tmp matches and 123 is then tested as the process number.
        if (!stale && entry.size() > old_prefix.size() + 4 && entry.compare(0, old_prefix.size(), old_prefix) == 0 &&
            entry.compare(entry.size() - 4, 4, ".tmp") == 0)
            stale = is_decimal(entry.substr(old_prefix.size(), entry.size() - old_prefix.size() - 4));
        if (stale) remove_file((folder + entry).c_str());
    });
}
} // namespace

bool replace_file_contents(const std::string& path, const std::string& bytes) {
    remove_stale_temporaries(path);
    if (!write_file_replacing(path, bytes)) return false;
    const char* separator = last_separator(path.c_str());
    // The rename changes the folder's entries, so the folder is flushed after it and not before.
    if (separator) flush_folder(path.substr(0, static_cast<size_t>(separator - path.c_str()) + 1).c_str());
    return true;
}

// Readers of path see either the old content or the new, never a part, because only the finished
// temporary takes the name.
bool write_file_replacing(const std::string& path, const std::string& bytes, bool to_disk) {
    const std::string temporary = temporary_name(path, new_write_token());
    file_handle file(temporary.c_str(), "wbx");
    if (!file) return false;
    const bool written = write_file(file.get(), bytes.data(), bytes.size());
    // The close comes first so that it runs even after a failed write, and its flush precedes the
    // rename: the name must not point to data that is not yet written out.
    if (file.close(to_disk) && written && replace_file(temporary.c_str(), path.c_str())) return true;
    remove_file(temporary.c_str());
    return false;
}

// Writes straight to path when nothing is there, which saves the rename, but another process may
// then see the file half written.
bool write_file_new_or_replacing(const std::string& path, const std::string& bytes, bool to_disk) {
    {
        file_handle file(path.c_str(), "wbx");
        // The exclusive open proves that this call made the file, so removing it after a failure
        // destroys nobody's data. When the open fails for whatever reason, the temporary route is
        // tried instead.
        if (file) {
            const bool written = write_file(file.get(), bytes.data(), bytes.size());
            if (file.close(to_disk) && written) return true;
            remove_file(path.c_str());
            return false;
        }
    }
    return write_file_replacing(path, bytes, to_disk);
}

lock_handle open_lock_file(const char* path) {
    if (!path || !path[0] || !file_step("lock", path)) return no_lock;
    return fs_raw::open_lock(path);
}
void close_lock_file(lock_handle lock) {
    if (lock != no_lock) fs_raw::close_lock(lock);
}
bool lock_range(lock_handle lock, unsigned long long offset, bool exclusive, bool wait) {
    return lock != no_lock && fs_raw::lock_range(lock, offset, exclusive, wait);
}
// Reads the system's last error, so it means something only directly after a failed lock_range on
// the same thread.
bool lock_was_busy() { return fs_raw::lock_was_busy(); }
void unlock_range(lock_handle lock, unsigned long long offset) {
    if (lock != no_lock) fs_raw::unlock_range(lock, offset);
}

bool ends_in_separator(const char* path) {
    const char* last = last_separator(path);
    return last && !last[1];
}

// Looks the folder up by name in its parent. For /data/out/ it asks for out in /data/; text after
// the final separator is ignored.
bool folder_exists(const char* path) {
    if (!path) return false;
    std::string folder(path);
    const char* last = last_separator(folder.c_str());
    if (!last) return false;
    folder.resize(static_cast<size_t>(last - folder.c_str())); // a folder path loses only its final separator
    const char* parent = last_separator(folder.c_str());
    // No separator is left, so what remains is a root such as C:, which has no parent to search
    // and is asked for with its separator put back.
    if (!parent) return !folder.empty() && root_folder_exists((folder + path_separator).c_str());
    const size_t parent_end = static_cast<size_t>(parent - folder.c_str());
    const std::string name = folder.substr(parent_end + 1);
    if (name.empty()) return false;
    folder.resize(parent_end + 1);
    return name_in_folder(folder.c_str(), name.c_str());
}

// Both buffers must hold 260 characters, the terminator included, so each part may be 259 long. A
// title that is not empty replaces the name in chosen. On false neither buffer is touched, and
// without a separator in chosen folder keeps what it held.
bool split_chosen_file(const char* chosen, const char* title, char* folder, char* file_name) {
    constexpr size_t size = 260;
    const char* last = last_separator(chosen);
    const size_t folder_length = last ? static_cast<size_t>(last - chosen) + 1 : 0;
    const char* name = title && title[0] ? title : (last ? last + 1 : chosen);
    // Both halves must fit whole, or the caller would join another path.
    if (folder_length > size - 1 || std::strlen(name) > size - 1 || !name[0]) return false;
    if (last) {
        std::memcpy(folder, chosen, folder_length);
        folder[folder_length] = '\0';
    }
    std::memcpy(file_name, name, std::strlen(name) + 1);
    return true;
}

} // namespace tolvex::platform
