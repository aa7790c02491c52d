// A C++ exception that leaves a plug-in's own code unhandled on 32-bit Windows. The plug-in's C++
// runtime is its own (linked into the library) and knows no frame of the module that called it,
// so it would end the process through std::terminate, printing "terminate called after throwing
// ...". Instead the exception leaves as an MSVC C++ throw of std::runtime_error with its text, as
// a plug-in built with MSVC throws it: the caller's handlers take it (the host's, TOLVEX's fault
// guard) and the caller's process goes on.
#include <cstdio>
#include <exception>

#include "msvc_runtime_error_win32.h"

namespace {

[[noreturn]] void leave_as_msvc_throw() {
    // The text is copied while the exception lives: it ends with its catch.
    char text[200] = "C++ exception of a plug-in";
    try {
        throw; // the exception that found no handler, when there is one
    } catch (const std::exception& e) {
        std::snprintf(text, sizeof text, "%s", e.what());
    } catch (...) {
    }
    tolvex_sdk::msvc::raise_runtime_error(text);
}

const std::terminate_handler previous_handler = std::set_terminate(leave_as_msvc_throw);

} // namespace
