// Host errors across module boundaries. On Windows every module has a C++ runtime of its own, so no
// C++ exception leaves a module: the host raises the errors of its objects' operations as a Windows
// exception carrying the text, as a host built with another compiler does, and the caller makes the
// calls that may fail through host_call (the plug-in side, in the SDK), which turns that exception
// back into host_error. On other targets both are plain C++: raise_host_error throws, host_call calls.
#pragma once
#include "platform/bounded_text.h"
#include "sdk/host_call.h"
#include "sdk/unknown.h"

namespace tolvex::platform {

// Exception codes of ours (customer bit set): a host_error with its text, and any other exception
// of the host (it has no text and means nothing to a plug-in).
using tolvex_sdk::host_error_code;
inline constexpr unsigned long host_exception_code = 0xE0544C02;

// Raises host_error(what): on Windows host_error_code with the text (the caller's frames between
// host_call and the raise are left without their destructors: keep nothing that owns memory there).
[[noreturn]] void raise_host_error(const char* what);
// On Windows while this thread runs a fault guard (inside a call into another module's code),
// raises host_exception_code; returns otherwise, and the caller throws its own exception.
void raise_host_exception_across_modules();

// True where host errors pass between modules as C++ exceptions (raise_host_error throws).
bool host_errors_are_cpp();

// The plug-in side: a call into the host that may fail (sdk/host_call.h).
using tolvex_sdk::host_call;
using tolvex_sdk::run_host_call;

// Runs the body of a host operation that another module calls: a host_error the body throws
// leaves through raise_host_error once the body's frames are gone, its text in this frame's
// buffer (on Windows cut to the buffer, as host_call's is).
template <class F>
decltype(auto) host_operation(F&& f) {
    char what[200];
    try {
        return f();
    } catch (const host_error& e) {
        if (host_errors_are_cpp()) throw;
        copy_bounded(what, e.what());
    }
    raise_host_error(what);
}

} // namespace tolvex::platform
