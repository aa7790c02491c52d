#include "results/folder_lock.h"

#include <algorithm>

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

// Tries now and then until the byte is held or the wait runs out; the waiting line once. The first
// tries come soon: the holder is most often another thread of this process (a read ahead beside a
// commit) that lets go within a few milliseconds, and a first pause of 10 ms cost the effector pass
// under Wine up to 6 ms a frame.
bool wait_for_byte(platform::lock_handle lock, unsigned long long byte, bool exclusive, bool brief,
                   const std::string& folder) {
    const lock_wait_limits limits = brief ? lock_wait_limits{~0u, 1} : lock_wait_setting();
    const unsigned long long start = platform::steady_milliseconds();
    const unsigned long long notice_at = static_cast<unsigned long long>(limits.notice_seconds) * 1000;
    const unsigned long long give_up_at = static_cast<unsigned long long>(limits.limit_seconds) * 1000;
    bool told = false;
    unsigned pause = 1;
    for (;;) {
        platform::pause_for(pause);
        pause = pause * 2 > 200 ? 200 : pause * 2;
        if (platform::lock_range(lock, byte, exclusive, false)) return true;
        if (!platform::lock_was_busy()) {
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
    held_ = platform::lock_range(lock_, commit_byte, exclusive, false);
    if (!held_ && !platform::lock_was_busy()) {
        platform::note_file_failure(folder_ + folder_lock_name, "lock not taken");
        return false;
    }
    if (!held_) {
        platform::note_file_step("wait", folder_ + folder_lock_name);
        held_ = wait_for_byte(lock_, commit_byte, exclusive, brief, folder_);
    }
    return held_;
}

void folder_lock::release() {
    if (held_) platform::unlock_range(lock_, commit_byte);
    held_ = false;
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
