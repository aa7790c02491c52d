#include "results/result_worker.h"

#include <algorithm>
#include <utility>

namespace tolvex {

result_worker::result_worker(bool stop_after_failure) : stop_after_failure_(stop_after_failure) {}

result_worker::~result_worker() {
    thread_.wait_all();
    for (slot& s : slots_) discard_taken(s.held);
}

result_worker::slot& result_worker::slot_of(held_result& held) {
    for (slot& s : slots_)
        if (&s.held == &held) return s;
    std::terminate(); // not one of this worker's slots
}

void result_worker::settle(slot& s) {
    if (s.state == use::storing) settled_.push_back(std::move(s.outcome));
    s.outcome = store_outcome{};
    s.state = use::free;
}

held_result& result_worker::free_slot() {
    for (;;) {
        slot* oldest = nullptr;
        for (slot& s : slots_) {
            if (s.state == use::free) return s.held;
            if ((s.state == use::reading || s.state == use::storing) && (!oldest || s.job < oldest->job)) oldest = &s;
        }
        if (!oldest) std::terminate(); // every slot is the host's: a caller holds more than it may
        thread_.wait_for(oldest->job);
        // A read nobody waited for is let go; a store's outcome is set aside.
        settle(*oldest);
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
    s.job = thread_.post([&held, header_pattern, frame] {
        try {
            read_result(header_pattern.c_str(), frame, held);
        } catch (...) {
            held.error = std::current_exception();
        }
    });
}

void result_worker::wait(held_result& held) {
    slot& s = slot_of(held);
    if (s.state == use::reading) thread_.wait_for(s.job);
    s.state = use::host;
}

void result_worker::store_behind(held_result& held, int tag) {
    slot& s = slot_of(held);
    s.state = use::storing;
    s.outcome = store_outcome{};
    s.outcome.frame = held.frame;
    s.outcome.tag = tag;
    s.outcome.values = held.values;
    store_outcome* outcome = &s.outcome;
    s.job = thread_.post([this, &held, outcome] {
        if (stop_after_failure_ && failed_) {
            discard_taken(held);
            outcome->dropped = true;
            return;
        }
        try {
            outcome->written = store_result(held);
            outcome->cause = held.cause;
        } catch (...) {
            discard_taken(held);
            outcome->error = std::current_exception();
        }
        if (outcome->written != kept_written) failed_ = true;
    });
}

std::vector<store_outcome> result_worker::finished_stores(bool wait) {
    std::vector<slot*> storing;
    for (slot& s : slots_)
        if (s.state == use::storing) storing.push_back(&s);
    std::sort(storing.begin(), storing.end(), [](const slot* a, const slot* b) { return a->job < b->job; });
    for (slot* s : storing) {
        if (wait)
            thread_.wait_for(s->job);
        else if (!thread_.has_run(s->job))
            break;
        settle(*s);
    }
    return std::exchange(settled_, {});
}

} // namespace tolvex
