// The lock of one work folder: a single lock file, QUENBRIXEL_TOLVEX.lock, in which one byte is
// held while a result's files are put in place (exclusive) or read (shared), and one byte per
// writer's token for as long as that writer's temporaries exist (its presence, shared).
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvex {

inline constexpr char folder_lock_name[] = "QUENBRIXEL_TOLVEX.lock";

class folder_lock {
public:
    // folder ends with a separator; the lock file is opened (created when missing).
    explicit folder_lock(const std::string& folder);
    ~folder_lock();
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;

    bool is_open() const { return lock_ != platform::no_lock; }
    const std::string& folder() const { return folder_; }

    // The commit byte, waiting for it; false when the lock file could not be opened or locked.
    bool hold(bool exclusive);
    void release();
    bool held() const { return held_; }

    // A writer's presence, until withdrawn or the lock file closes (its process ends).
    bool announce(const std::string& token);
    void withdraw(const std::string& token);
    // Whether some writer (this process included) holds token's presence.
    bool alive(const std::string& token);

private:
    std::string folder_;
    platform::lock_handle lock_ = platform::no_lock;
    bool held_ = false;
    std::vector<unsigned long long> announced_;
};

} // namespace tolvex
