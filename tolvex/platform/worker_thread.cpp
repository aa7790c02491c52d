#include "platform/worker_thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/thread.h"

namespace tolvex::platform {

namespace {
std::atomic<bool> threads_on{true};
bool threads_wanted() {
    const char* setting = std::getenv("TOLVEX_WORKER_THREADS");
    return threads_on && !(setting && std::strcmp(setting, "0") == 0);
}
} // namespace

void set_worker_threads(bool on) { threads_on = on; }

bool worker_threads_on() { return threads_wanted(); }

struct worker_thread::state {
    mutex guard;
    condition changed;
    std::deque<job> jobs;
    unsigned long long posted = 0;
    unsigned long long done = 0;
    bool ending = false;
    thread_id thread = nullptr;

    static void run(void* self) { static_cast<state*>(self)->serve(); }
    void serve() {
        mutex_hold hold(guard);
        for (;;) {
            while (jobs.empty() && !ending) changed.wait(guard);
            if (jobs.empty()) return;
            job next = std::move(jobs.front());
            jobs.pop_front();
            guard.unlock();
            next();
            next = nullptr; // what the job held goes before it counts as done
            guard.lock();
            ++done;
            changed.wake_all();
        }
    }
};

worker_thread::worker_thread() : state_(std::make_unique<state>()) {
    if (threads_wanted()) state_->thread = start_thread(&state::run, state_.get());
}

worker_thread::~worker_thread() {
    if (!state_->thread) return;
    {
        mutex_hold hold(state_->guard);
        state_->ending = true;
        state_->changed.wake_all();
    }
    join_thread(state_->thread);
}

unsigned long long worker_thread::post(job work) {
    if (!state_->thread) {
        const unsigned long long number = ++state_->posted;
        work();
        work = nullptr;
        state_->done = number;
        return number;
    }
    mutex_hold hold(state_->guard);
    state_->jobs.push_back(std::move(work));
    state_->changed.wake_all();
    return ++state_->posted;
}

void worker_thread::wait_for(unsigned long long number) {
    if (!state_->thread) return;
    mutex_hold hold(state_->guard);
    while (state_->done < number && state_->done < state_->posted) state_->changed.wait(state_->guard);
}

bool worker_thread::has_run(unsigned long long number) {
    if (!state_->thread) return true;
    mutex_hold hold(state_->guard);
    return state_->done >= number;
}

void worker_thread::wait_all() { wait_for(~0ull); }

bool worker_thread::has_thread() const { return state_->thread != nullptr; }

} // namespace tolvex::platform
