// A thread beside the caller's that runs the jobs posted to it one at a time, in the order they
// were posted. Without a thread of its own (none could be started, or worker threads are off)
// each job runs at once in the thread that posts it, so the results are the same either way.
#pragma once
#include <functional>
#include <memory>

namespace tolvex::platform {

class worker_thread {
public:
    using job = std::function<void()>;
    worker_thread();
    // Runs every job still posted, then ends the thread.
    ~worker_thread();
    worker_thread(const worker_thread&) = delete;
    worker_thread& operator=(const worker_thread&) = delete;

    // The job's number, counted from 1. A job must not throw.
    unsigned long long post(job work);
    // Returns once job number and every job before it have run.
    void wait_for(unsigned long long number);
    void wait_all();
    // Whether job number (and so every job before it) has run, without waiting.
    bool has_run(unsigned long long number);
    bool has_thread() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

// Benchmarks: false makes the workers made from then on run their jobs in the posting thread
// (the figures of work done one step after the other); so does TOLVEX_WORKER_THREADS=0 in the
// environment, for a library loaded by a host.
void set_worker_threads(bool on);
// Whether a worker made now gets a thread of its own (neither of the two switches is off).
bool worker_threads_on();

} // namespace tolvex::platform
