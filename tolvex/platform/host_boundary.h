// Host errors across module boundaries. On Windows every module has a C++ runtime of its own, so no
// C++ exception of ours leaves a module: the host raises the errors of its objects' operations as
// an MSVC C++ throw of std::runtime_error, as a host built with MSVC does, and the caller makes the
// calls that may fail through host_call (the plug-in side, in the SDK), which turns that throw back
// into host_error. On other targets both are plain C++: raise_host_error throws, host_call calls.
#pragma once
#include "platform/bounded_text.h"
#include "sdk/host_call.h"
#include "sdk/unknown.h"

namespace tolvex::platform {

// Raises host_error(what): on Windows an MSVC throw of std::runtime_error(what). The caller's
// frames between host_call and the raise have no record in the exception chain, as g++ frames
// have none, so they are left without their destructors: keep nothing that owns memory there.
[[noreturn]] void raise_host_error(const char* what);
// On Windows while this thread runs a fault guard (inside a call into another module's code),
// raises any other exception of the host: an MSVC throw of an object of the host's own type, with
// no text; returns otherwise, and the caller throws its own exception.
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
