// Threads and what they wait on, one implementation per target (POSIX threads; the Windows API).
#pragma once

namespace tolvex::platform {

class mutex {
public:
    mutex();
    ~mutex();
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class condition;
    void* native_;
};

// Held while the scope runs.
class mutex_hold {
public:
    explicit mutex_hold(mutex& m) : m_(m) { m_.lock(); }
    ~mutex_hold() { m_.unlock(); }
    mutex_hold(const mutex_hold&) = delete;
    mutex_hold& operator=(const mutex_hold&) = delete;

private:
    mutex& m_;
};

class condition {
public:
    condition();
    ~condition();
    condition(const condition&) = delete;
    condition& operator=(const condition&) = delete;
    // m is held by the caller; it is let go while waiting and held again on return.
    void wait(mutex& m);
    // As wait, for at most about milliseconds.
    void wait_for(mutex& m, unsigned milliseconds);
    void wake_all();

private:
    void* native_;
};

// A thread that runs fn(context); null when none can be started. join_thread waits for its end
// and frees it.
using thread_id = void*;
thread_id start_thread(void (*fn)(void* context), void* context);
void join_thread(thread_id thread);

// The calling thread sleeps for about that long.
void pause_for(unsigned milliseconds);
// A clock that only goes forward, in milliseconds from some start (for how long a wait went on).
unsigned long long steady_milliseconds();

} // namespace tolvex::platform
