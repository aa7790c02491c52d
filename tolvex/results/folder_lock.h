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

    // The commit byte, waiting for it as the lock-wait setting says (settings/lock_wait.h):
    // after its notice time the waiting line names the folder, its lock file and that another
    // process or machine holds it; at its limit the wait is given up. brief: at most a second,
    // without a line (for a pass that may leave its work to the next one). false when the lock
    // file could not be opened or locked, the file and the reason then noted as a failed file step.
    bool hold(bool exclusive, bool brief = false);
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
    bool exclusive_ = false;
    std::vector<unsigned long long> announced_;
};

// Where the waiting line goes. While a notice sink is set on a thread (a command's handler on the
// host's thread), the lines of that thread's waits go to it at once; others (a worker thread's)
// are kept until take_lock_wait_notices hands them out.
class lock_wait_sink {
public:
    explicit lock_wait_sink(void (*line)(const char* text));
    ~lock_wait_sink();
    lock_wait_sink(const lock_wait_sink&) = delete;
    lock_wait_sink& operator=(const lock_wait_sink&) = delete;

private:
    void (*earlier_)(const char*);
};
std::vector<std::string> take_lock_wait_notices();

} // namespace tolvex
