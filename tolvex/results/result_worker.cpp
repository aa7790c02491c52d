#include "results/result_worker.h"

#include <utility>

#include "results/staged_result.h"

namespace tolvex {

result_worker::result_worker(bool stop_after_failure)
    : stop_after_failure_(stop_after_failure),
      spares_(spare_files::recycling() ? std::make_unique<spare_files>(slot_count) : nullptr) {}

result_worker::~result_worker() {
    post_due_stores(~0ull);
    for (int on = lane_count - 1; on >= 0; --on) threads_[on].wait_all();
    for (slot& s : slots_) discard_taken(s.held);
}

result_worker::slot& result_worker::slot_of(held_result& held) {
    for (slot& s : slots_)
        if (&s.held == &held) return s;
    std::terminate(); // not one of this worker's slots
}

bool result_worker::drops(unsigned long long number) const { return stop_after_failure_ && first_failed_ < number; }

void result_worker::failed(unsigned long long number) {
    unsigned long long first = first_failed_;
    while (number < first && !first_failed_.compare_exchange_weak(first, number)) {
    }
}

result_worker::job_ref result_worker::post(lane on, platform::worker_thread::job work) {
    const unsigned long long order = ++jobs_posted_;
    return job_ref{threads_[on].post(std::move(work)), on, order};
}

void result_worker::wait_for(const job_ref& job) { threads_[job.on].wait_for(job.number); }

bool result_worker::has_run(const job_ref& job) { return threads_[job.on].has_run(job.number); }

held_result& result_worker::free_slot() {
    for (;;) {
        slot* oldest = nullptr;
        for (slot& s : slots_) {
            if (s.state == use::free) return s.held;
            if ((s.state == use::reading || s.state == use::storing) && (!oldest || s.job.order < oldest->job.order))
                oldest = &s;
        }
        if (!oldest) std::terminate(); // every slot is the host's: a caller holds more than it may
        // A read nobody waited for is let go; a store's files are written by then.
        wait_for(oldest->job);
        oldest->state = use::free;
    }
}

void result_worker::release(held_result& held) {
    slot& s = slot_of(held);
    discard_taken(s.held);
    s.state = use::free;
}

void result_worker::read_ahead(held_result& held, const std::string& header_pattern, int frame) {
    slot& s = slot_of(held);
    s.state = use::reading;
    s.job = post(reading_lane, [&held, header_pattern, frame] {
        try {
            read_result(header_pattern.c_str(), frame, held);
        } catch (...) {
            held.error = std::current_exception();
        }
    });
    // The stores before the newest are put in place after the read.
    if (stores_posted_ > 1) post_due_stores(stores_posted_ - 1);
}

void result_worker::wait(held_result& held) {
    slot& s = slot_of(held);
    if (s.state == use::reading) wait_for(s.job);
    s.state = use::host;
}

void result_worker::store_behind(held_result& held, int tag, bool behind) {
    slot& s = slot_of(held);
    auto made = std::make_unique<store>();
    store* st = made.get();
    st->number = ++stores_posted_;
    st->outcome.frame = held.frame;
    st->outcome.tag = tag;
    st->outcome.values = held.values;
    stores_.push_back(std::move(made));
    // First the files, written under their temporary names from the slot's buffers.
    s.state = use::storing;
    s.job = st->written = st->job = post(writing_lane, [this, &held, st] {
        store_outcome& outcome = st->outcome;
        if (drops(st->number)) {
            discard_taken(held);
            outcome.dropped = true;
            return;
        }
        try {
            st->staged = std::make_unique<staged_result>(held.header, spares_.get());
            outcome.written = write_held_files(held, *st->staged);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        discard_taken(held);
        if (outcome.written == kept_written && !outcome.error) return;
        st->staged.reset();
        outcome.cause = held.cause;
        failed(st->number);
    });
    st->in_place_due = true;
    if (behind) return;
    // Posted at once, its slot is free again once the store is in place.
    post_due_stores(st->number);
    s.job = st->job;
}

void result_worker::post_due_stores(unsigned long long last) {
    for (const std::unique_ptr<store>& due : stores_) {
        if (due->number > last) break;
        if (!due->in_place_due) continue;
        due->in_place_due = false;
        store* st = due.get();
        // Then the files put in place, the header last, once they are written.
        st->job = post(in_place_lane, [this, st] {
            wait_for(st->written);
            if (!st->staged) return; // dropped, or it failed writing
            store_outcome& outcome = st->outcome;
            if (drops(st->number)) {
                outcome.dropped = true;
                outcome.written = kept_nothing;
            } else {
                try {
                    outcome.written = put_staged_in_place(*st->staged, outcome.values, outcome.cause);
                } catch (...) {
                    outcome.error = std::current_exception();
                }
                if (outcome.written != kept_written || outcome.error) failed(st->number);
            }
            st->staged.reset(); // the temporaries not put in place go with it
        });
    }
}

std::vector<store_outcome> result_worker::finished_stores(bool wait) {
    std::vector<store_outcome> finished;
    while (!stores_.empty()) {
        store& oldest = *stores_.front();
        if (wait)
            wait_for(oldest.job);
        else if (!has_run(oldest.job))
            break;
        if (oldest.in_place_due) {
            // Its files were written and wait to be put in place; one not all written (or
            // dropped) has no second step.
            if (oldest.staged) break;
            oldest.in_place_due = false;
        }
        finished.push_back(std::move(oldest.outcome));
        stores_.pop_front();
    }
    return finished;
}

} // namespace tolvex
