#include "results/folder_lock.h"

#include <algorithm>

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
} // namespace

folder_lock::folder_lock(const std::string& folder) : folder_(folder) {
    if (!folder_.empty()) lock_ = platform::open_lock_file((folder_ + folder_lock_name).c_str());
}

folder_lock::~folder_lock() {
    release();
    platform::close_lock_file(lock_);
}

bool folder_lock::hold(bool exclusive) {
    release();
    held_ = platform::lock_range(lock_, commit_byte, exclusive, false);
    if (!held_ && is_open()) {
        platform::note_file_step("wait", folder_ + folder_lock_name);
        held_ = platform::lock_range(lock_, commit_byte, exclusive, true);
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
