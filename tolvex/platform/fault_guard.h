// Runs a call into foreign code so that a thrown exception or a processor fault inside it
// comes back as a report instead of ending the process.
#pragma once
#include <string>
#include <utility>

namespace tolvex::platform {

enum class fault_kind {
    none,
    cxx_exception,
    access_violation,
    illegal_instruction,
    arithmetic,
    stack_overflow,
    runtime_abort, // a plug-in's runtime gave up (abort)
    other,
};

struct fault_report {
    fault_kind kind = fault_kind::none;
    // An exception's text; for an access violation, where the platform gives it, the access and
    // its address ("writing 0x00000000").
    char what[200] = {};
};

const char* fault_kind_name(fault_kind kind);
// The fault in words: "access violation writing 0x00000000", "C++ exception: TEXT".
std::string fault_reason(const fault_report& report);

// Calls fn(context). true when it returned normally; false after a fault, described in report.
// Guards nest: a fault is reported by the innermost guard. Signal handlers (native) are in place
// only while a guard runs; on Windows the guard's handler sits in the exception chain on the guard's
// own frame, so the called code's own handlers see every exception first. A fault leaves the
// frames between the guard and the fault without their destructors: nothing that owns memory or
// a reference may live in them.
bool run_guarded(void (*fn)(void* context), void* context, fault_report* report);

// True while this thread runs a guard.
bool guard_running();

template <class F>
bool guarded(F&& f, fault_report* report = nullptr) {
    fault_report local;
    return run_guarded([](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); }, &f,
                       report ? report : &local);
}

// Calls f under the guard and turns a fault into host_error (the exception path of a command).
template <class F>
void call_foreign(F&& f);

} // namespace tolvex::platform

#include "sdk/unknown.h"
template <class F>
void tolvex::platform::call_foreign(F&& f) {
    fault_report report;
    if (!guarded(std::forward<F>(f), &report)) throw host_error("fault in plug-in: " + fault_reason(report));
}
