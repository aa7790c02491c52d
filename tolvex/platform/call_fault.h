// Whose a fault is: the code that faulted (an effector by its name, or "host"), the call, the
// frame a command was at and the reason, for the line that follows "Aborted(TOLVEX)".
#pragma once
#include <string>
#include <utility>

#include "platform/fault_guard.h"
#include "platform/host_boundary.h"

namespace tolvex::platform {

class call_fault : public host_error {
public:
    call_fault(std::string who, std::string call, std::string reason, int frame = -1);

    const std::string& who() const { return who_; }
    const std::string& call() const { return call_; }
    const std::string& reason() const { return reason_; }
    int frame() const { return frame_; }
    // "WHO: CALL at frame N: REASON"; the call and the frame left out when not known.
    std::string line() const;

private:
    std::string who_, call_, reason_;
    int frame_;
};

// Calls f, another module's code, under the guard; a fault comes out as call_fault(who, call).
template <class F>
void call_foreign_as(const char* who, const char* call, F&& f) {
    fault_report report;
    if (!guarded(std::forward<F>(f), &report)) throw call_fault(who ? who : "", call, fault_reason(report));
}

// Calls f, a call into the host that may fail (host_call); a host error comes out as
// call_fault("host", call).
template <class F>
decltype(auto) host_step(const char* call, F&& f) {
    try {
        return host_call(std::forward<F>(f));
    } catch (const call_fault&) {
        throw;
    } catch (const host_error& e) {
        throw call_fault("host", call, e.what());
    }
}

// Runs f, the work of one frame of a command: a host error out of it comes out as call_fault
// with the frame (one that names no call as the host's).
template <class F>
decltype(auto) at_frame(int frame, F&& f) {
    try {
        return f();
    } catch (const call_fault& c) {
        if (c.frame() >= 0) throw;
        throw call_fault(c.who(), c.call(), c.reason(), frame);
    } catch (const host_error& e) {
        throw call_fault("host", "", e.what(), frame);
    }
}

// Inside a catch: the line that names the fault in flight; empty for anything but a host error.
std::string fault_line();

// Inside a catch: the aborted text and, when the fault has one, the line that names it, through
// out's message output (a scene or the host).
template <class Out>
void report_aborted(Out* out, const char* aborted) {
    const std::string line = fault_line();
    out->message(aborted);
    if (!line.empty()) out->message(line.c_str());
}

} // namespace tolvex::platform
