#include "results/folder_lock.h"

#include <algorithm>
#include <map>

#include "core/texts.h"
#include "platform/thread.h"
#include "settings/lock_wait.h"

namespace tolvex {

namespace {
constexpr unsigned long long commit_byte = 0;

// A token's presence byte: far from the commit byte, spread by a hash of the token. Two tokens
// that meet on one byte only make each other look alive a little longer.
unsigned long long presence_byte(const std::string& token) {
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : token) hash = (hash ^ c) * 1099511628211ull;
    return (1ull << 32) + hash % (1ull << 40);
}

thread_local void (*notice_sink)(const char*) = nullptr;
struct kept_notices {
    platform::mutex guard;
    std::vector<std::string> lines;
};
kept_notices& notices() {
    static kept_notices kept;
    return kept;
}
void tell_waiting(const std::string& line) {
    if (notice_sink) {
        notice_sink(line.c_str());
        return;
    }
    kept_notices& kept = notices();
    platform::mutex_hold hold(kept.guard);
    kept.lines.push_back(line);
}

// This process's holds of each folder's commit byte, and a count of the holds let go. A thread
// that meets another thread's hold waits here and is woken as soon as it is let go, rather than
// after a pause: the pass's own lanes (a read ahead beside a commit) meet on the byte every few
// frames, and a pause lasts at least a timer tick on Windows (about 15 ms).
struct local_holds {
    struct of_folder {
        int shared = 0;
        bool exclusive = false;
    };
    platform::mutex guard;
    platform::condition let_go;
    unsigned long long released = 0;
    std::map<std::string, of_folder> folders;
};
local_holds& local() {
    static local_holds holds;
    return holds;
}

// Counts a hold of folder's byte unless another thread of this process holds it against this one;
// seen: the count of holds let go at this moment.
bool enter_local(const std::string& folder, bool exclusive, unsigned long long& seen) {
    local_holds& l = local();
    platform::mutex_hold hold(l.guard);
    seen = l.released;
    local_holds::of_folder& f = l.folders[folder];
    if (f.exclusive || (exclusive && f.shared > 0)) return false;
    if (exclusive)
        f.exclusive = true;
    else
        ++f.shared;
    return true;
}

void leave_local(const std::string& folder, bool exclusive) {
    local_holds& l = local();
    {
        platform::mutex_hold hold(l.guard);
        const auto at = l.folders.find(folder);
        if (at == l.folders.end()) return;
        if (exclusive)
            at->second.exclusive = false;
        else if (at->second.shared > 0)
            --at->second.shared;
        if (!at->second.exclusive && at->second.shared == 0) l.folders.erase(at);
        ++l.released;
    }
    l.let_go.wake_all();
}

// Waits for about milliseconds, or until a hold of this process is let go after seen.
void pause_for_holds(unsigned milliseconds, unsigned long long seen) {
    local_holds& l = local();
    platform::mutex_hold hold(l.guard);
    if (l.released == seen) l.let_go.wait_for(l.guard, milliseconds);
}

enum class attempt { held, busy, failed };

// One try for the byte: this process's holds first, then the lock file's.
attempt try_byte(platform::lock_handle lock, const std::string& folder, bool exclusive, unsigned long long& seen) {
    if (!enter_local(folder, exclusive, seen)) return attempt::busy;
    if (platform::lock_range(lock, commit_byte, exclusive, false)) return attempt::held;
    const bool busy = platform::lock_was_busy();
    leave_local(folder, exclusive);
    return busy ? attempt::busy : attempt::failed;
}

// Tries again, soon after each hold of this process is let go and now and then for another
// process's, until the byte is held or the wait runs out; the waiting line once.
bool wait_for_byte(platform::lock_handle lock, bool exclusive, bool brief, const std::string& folder,
                   unsigned long long seen) {
    const lock_wait_limits limits = brief ? lock_wait_limits{~0u, 1} : lock_wait_setting();
    const unsigned long long start = platform::steady_milliseconds();
    const unsigned long long notice_at = static_cast<unsigned long long>(limits.notice_seconds) * 1000;
    const unsigned long long give_up_at = static_cast<unsigned long long>(limits.limit_seconds) * 1000;
    bool told = false;
    unsigned pause = 1;
    for (;;) {
        pause_for_holds(pause, seen);
        pause = pause * 2 > 200 ? 200 : pause * 2;
        const attempt tried = try_byte(lock, folder, exclusive, seen);
        if (tried == attempt::held) return true;
        if (tried == attempt::failed) {
            platform::note_file_failure(folder + folder_lock_name, "lock not taken");
            return false;
        }
        const unsigned long long waited = platform::steady_milliseconds() - start;
        if (!told && waited >= notice_at) {
            told = true;
            tell_waiting(format_text(
                tr(japanese_texts(),
                   "Waiting for the work folder %s: its lock file %s is held by another process or machine "
                   "(%u s so far; the frame fails after %u s, the limit %s sets)",
                   "ワークフォルダ %s を待っています: そのロックファイル %s を別のプロセスかマシンが保持しています"
                   " (%u 秒経過。%u 秒でこのフレームは失敗します。上限は %s で設定します)"),
                folder.c_str(), folder_lock_name, limits.notice_seconds, limits.limit_seconds, lock_wait_variable));
        }
        if (waited >= give_up_at) {
            if (brief) return false;
            platform::note_file_failure(
                folder + folder_lock_name,
                format_text(tr(japanese_texts(), "another process or machine holds it (waited %u s, the limit %s sets)",
                               "別のプロセスかマシンが保持しています (%u 秒待ちました。上限は %s で設定します)"),
                            limits.limit_seconds, lock_wait_variable));
            return false;
        }
    }
}
} // namespace

lock_wait_sink::lock_wait_sink(void (*line)(const char*)) : earlier_(notice_sink) { notice_sink = line; }
lock_wait_sink::~lock_wait_sink() { notice_sink = earlier_; }

std::vector<std::string> take_lock_wait_notices() {
    kept_notices& kept = notices();
    platform::mutex_hold hold(kept.guard);
    std::vector<std::string> lines;
    lines.swap(kept.lines);
    return lines;
}

folder_lock::folder_lock(const std::string& folder) : folder_(folder) {
    if (!folder_.empty()) lock_ = platform::open_lock_file((folder_ + folder_lock_name).c_str());
}

folder_lock::~folder_lock() {
    release();
    platform::close_lock_file(lock_);
}

bool folder_lock::hold(bool exclusive, bool brief) {
    release();
    if (!is_open()) return false;
    unsigned long long seen = 0;
    const attempt tried = try_byte(lock_, folder_, exclusive, seen);
    if (tried == attempt::failed) {
        platform::note_file_failure(folder_ + folder_lock_name, "lock not taken");
        return false;
    }
    held_ = tried == attempt::held;
    if (!held_) {
        platform::note_file_step("wait", folder_ + folder_lock_name);
        held_ = wait_for_byte(lock_, exclusive, brief, folder_, seen);
    }
    exclusive_ = exclusive;
    return held_;
}

void folder_lock::release() {
    if (!held_) return;
    platform::unlock_range(lock_, commit_byte);
    held_ = false;
    leave_local(folder_, exclusive_);
}

bool folder_lock::announce(const std::string& token) {
    const unsigned long long byte = presence_byte(token);
    if (!platform::lock_range(lock_, byte, false, true)) return false;
    announced_.push_back(byte);
    return true;
}

void folder_lock::withdraw(const std::string& token) {
    const unsigned long long byte = presence_byte(token);
    platform::unlock_range(lock_, byte);
    std::erase(announced_, byte);
}

bool folder_lock::alive(const std::string& token) {
    if (!is_open()) return true;
    const unsigned long long byte = presence_byte(token);
    // Locking a byte this lock file holds itself would only convert the holder's own lock.
    if (std::find(announced_.begin(), announced_.end(), byte) != announced_.end()) return true;
    if (!platform::lock_range(lock_, byte, true, false)) return true;
    platform::unlock_range(lock_, byte);
    return false;
}

} // namespace tolvex
