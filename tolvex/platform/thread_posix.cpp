// Threads on POSIX systems: pthreads.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <new>

#include "platform/thread.h"

namespace tolvex::platform {

namespace {
struct start {
    void (*fn)(void*);
    void* context;
};
void* run(void* s) {
    const start begun = *static_cast<start*>(s);
    delete static_cast<start*>(s);
    begun.fn(begun.context);
    return nullptr;
}
} // namespace

mutex::mutex() : native_(new pthread_mutex_t) { pthread_mutex_init(static_cast<pthread_mutex_t*>(native_), nullptr); }
mutex::~mutex() {
    pthread_mutex_destroy(static_cast<pthread_mutex_t*>(native_));
    delete static_cast<pthread_mutex_t*>(native_);
}
void mutex::lock() { pthread_mutex_lock(static_cast<pthread_mutex_t*>(native_)); }
void mutex::unlock() { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(native_)); }

condition::condition() : native_(new pthread_cond_t) { pthread_cond_init(static_cast<pthread_cond_t*>(native_), nullptr); }
condition::~condition() {
    pthread_cond_destroy(static_cast<pthread_cond_t*>(native_));
    delete static_cast<pthread_cond_t*>(native_);
}
void condition::wait(mutex& m) {
    pthread_cond_wait(static_cast<pthread_cond_t*>(native_), static_cast<pthread_mutex_t*>(m.native_));
}
void condition::wait_for(mutex& m, unsigned milliseconds) {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    const long long nanoseconds = until.tv_nsec + static_cast<long long>(milliseconds % 1000) * 1000000;
    until.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    pthread_cond_timedwait(static_cast<pthread_cond_t*>(native_), static_cast<pthread_mutex_t*>(m.native_), &until);
}
void condition::wake_all() { pthread_cond_broadcast(static_cast<pthread_cond_t*>(native_)); }

thread_id start_thread(void (*fn)(void* context), void* context) {
    auto* s = new (std::nothrow) start{fn, context};
    if (!s) return nullptr;
    auto* thread = new (std::nothrow) pthread_t;
    if (!thread || pthread_create(thread, nullptr, run, s) != 0) {
        delete s;
        delete thread;
        return nullptr;
    }
    return thread;
}

void join_thread(thread_id thread) {
    if (!thread) return;
    pthread_join(*static_cast<pthread_t*>(thread), nullptr);
    delete static_cast<pthread_t*>(thread);
}

void pause_for(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

unsigned long long steady_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000ull + static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
}

} // namespace tolvex::platform
