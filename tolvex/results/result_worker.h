// Held results read ahead and stored behind the host by three worker threads, in a few slots whose
// buffers are used again: the host's thread takes and puts them (every call into the host stays
// there). One worker reads the files, one writes the stored ones under their temporary names and
// one flushes them and puts them in place, each one job at a time in the order posted, so that a
// frame's files are flushed and renamed while the next ones are read and written.
#pragma once
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/worker_thread.h"
#include "results/held_result.h"
#include "results/spare_files.h"

namespace tolvex {

class staged_result;

// What became of one stored result, as the host's thread learns it.
struct store_outcome {
    int frame = 0;
    int tag = 0;              // the caller's kind of result
    int written = kept_nothing;
    bool dropped = false;     // not stored: an earlier store had failed
    result_header values;     // what its header holds; width 0 when it was not begun
    std::string cause;        // the file and the system's reason of a failed store
    std::exception_ptr error; // what storing it threw
};

// A failed store reported as report_saving_error reports a failed write: its answer, then the
// file and the system's reason.
template <class Output>
void report_store_failure(Output* output, const store_outcome& stored, bool is_effected) {
    output->message(saving_error_line(stored.written, is_effected).c_str());
    if (!stored.cause.empty()) output->message(stored.cause.c_str());
}

class result_worker {
public:
    static constexpr int slot_count = 3;

    // stop_after_failure: once a store fails, the stores posted after it are dropped (their
    // temporaries removed), as a loop that ends at its first failed frame would leave them.
    explicit result_worker(bool stop_after_failure);
    // Every store posted is finished (its outcome left unreported), then the thread ends.
    ~result_worker();
    result_worker(const result_worker&) = delete;
    result_worker& operator=(const result_worker&) = delete;

    // A slot for the host's thread, waiting for the oldest job when every slot is busy.
    held_result& free_slot();
    // The slot's buffers may be used again (what it held is not stored).
    void release(held_result& slot);

    // Reads the stored frame into the slot, behind the host's back.
    void read_ahead(held_result& slot, const std::string& header_pattern, int frame);
    // Waits for the slot's read; the slot then belongs to the host's thread.
    void wait(held_result& slot);
    // Stores what take_result put into the slot, behind the host's back, in two steps: its files
    // are written under their temporary names, and put in place. Without behind, both steps are
    // posted at once, after the second step of every earlier store, and the slot is free again
    // once the store is in place. With behind, the slot is free again once the files are written,
    // and the second step waits while the disk writes them out: it is posted after the read_ahead
    // that follows the next store (or with the next store posted without behind).
    void store_behind(held_result& slot, int tag, bool behind = false);
    // Posts the second step of every store whose second step waits.
    void put_all_in_place() { post_due_stores(~0ull); }

    // The outcomes of the stores that have finished (wait: of all posted, except a store whose
    // files were written and whose second step waits), in the order they were posted, each
    // handed out once.
    std::vector<store_outcome> finished_stores(bool wait);

private:
    enum class use { free, reading, host, storing };
    // The threads, one for each kind of job.
    enum lane { reading_lane, writing_lane, in_place_lane, lane_count };
    // A job posted to one of the threads; order counts the jobs of all.
    struct job_ref {
        unsigned long long number = 0;
        lane on = reading_lane;
        unsigned long long order = 0;
    };
    struct slot {
        held_result held;
        use state = use::free;
        job_ref job; // of a read, or the step of a store after which it is free
    };
    // One store, from store_behind until its outcome is handed out.
    struct store {
        unsigned long long number = 0; // the order of the stores
        store_outcome outcome;
        std::unique_ptr<staged_result> staged; // between its two steps
        job_ref written;                       // its first step
        job_ref job;                           // its last step posted
        bool in_place_due = false;             // its second step is not posted yet
    };
    slot& slot_of(held_result& held);
    job_ref post(lane on, platform::worker_thread::job work);
    void wait_for(const job_ref& job);
    bool has_run(const job_ref& job);
    // Posts the second step of the stores that wait for it, up to store number last.
    void post_due_stores(unsigned long long last);
    // Whether store number is dropped, a store before it having failed.
    bool drops(unsigned long long number) const;
    // Store number failed (kept when an earlier one did).
    void failed(unsigned long long number);

    bool stop_after_failure_;
    // Set by the jobs: the first store that failed.
    std::atomic<unsigned long long> first_failed_{~0ull};
    unsigned long long stores_posted_ = 0;
    unsigned long long jobs_posted_ = 0;
    std::array<slot, slot_count> slots_;
    std::deque<std::unique_ptr<store>> stores_;
    // With recycled temporaries (spare_files::recycling()): the files the stores replaced, at
    // most one frame's for each slot; they go when the worker ends.
    std::unique_ptr<spare_files> spares_;
    // Last: they end before the slots and stores go, the last lane first (its jobs wait for the
    // writing lane's).
    std::array<platform::worker_thread, lane_count> threads_;
};

} // namespace tolvex
