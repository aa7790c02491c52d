// Held results read ahead and stored behind the host by a worker thread, in a few slots whose
// buffers are used again: the host's thread takes and puts them (every call into the host stays
// there), the worker only reads and writes their files, one job at a time in the order posted.
#pragma once
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "platform/worker_thread.h"
#include "results/held_result.h"

namespace tolvex {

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
    // Stores what take_result put into the slot, behind the host's back.
    void store_behind(held_result& slot, int tag);

    // The outcomes of the stores that have finished (wait: of all posted), in the order they were
    // posted, each handed out once.
    std::vector<store_outcome> finished_stores(bool wait);

private:
    enum class use { free, reading, host, storing };
    struct slot {
        held_result held;
        use state = use::free;
        unsigned long long job = 0;
        store_outcome outcome;
    };
    slot& slot_of(held_result& held);
    // The slot's job has run: a store's outcome is set aside, the slot is free again.
    void settle(slot& s);

    bool stop_after_failure_;
    bool failed_ = false; // touched only by the jobs, one after the other
    std::array<slot, slot_count> slots_;
    std::vector<store_outcome> settled_;
    platform::worker_thread thread_; // last: it ends before the slots go
};

} // namespace tolvex
