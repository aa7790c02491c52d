// Names of the fault kinds the guard reports.
#include "platform/fault_guard.h"

namespace tolvex::platform {

// Turns a fault report into readable text: the kind picks a fixed phrase, the report's own detail
// follows it when there is one, and a value outside the listed kinds reads the same as other.
const char* fault_kind_name(fault_kind kind) {
    switch (kind) {
    case fault_kind::none: return "none";
    case fault_kind::cxx_exception: return "C++ exception";
    case fault_kind::access_violation: return "access violation";
    case fault_kind::illegal_instruction: return "illegal instruction";
    case fault_kind::arithmetic: return "arithmetic fault";
    case fault_kind::stack_overflow: return "stack overflow";
    case fault_kind::runtime_abort: return "runtime abort";
    case fault_kind::other: return "processor fault";
    }
    return "processor fault";
}

std::string fault_reason(const fault_report& report) {
    std::string reason = fault_kind_name(report.kind);
    // The detail of an access violation continues the phrase after a space, while other kinds set
    // it off with a colon.
    if (report.what[0]) reason += (report.kind == fault_kind::access_violation ? " " : ": ") + std::string(report.what);
    return reason;
}

} // namespace tolvex::platform
