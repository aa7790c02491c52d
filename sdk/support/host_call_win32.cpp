// Host errors as Windows exceptions: a host built with MSVC throws them as C++ exceptions, which
// reach another module as exception 0xE06D7363. A record in the exception chain on run_host_call's
// own frame takes every such throw as a host error, unwinds the host's frames down to itself,
// destroys the thrown object as a catch does and jumps back to where the call began.
#include <cstdio>

#include "exception_chain_win32.h"
#include "msvc_exception_win32.h"
#include "sdk/host_call.h"

namespace tolvex_sdk {

namespace {

struct call_frame {
    chain::record record; // first: the handler finds its frame from the record it is called for
    void* jump[5];        // __builtin_setjmp buffer
    char* what;
    int size;
};

EXCEPTION_DISPOSITION __cdecl on_exception(EXCEPTION_RECORD* exception, void* establisher, CONTEXT*, void*) {
    msvc::thrown thrown;
    if (!exception || (exception->ExceptionFlags & chain::unwinding_flags) || !msvc::read_throw(exception, thrown))
        return ExceptionContinueSearch;
    auto* frame = static_cast<call_frame*>(establisher);
    // The text first: the frames about to be unwound may own what it points to.
    const char* text = msvc::std_what(thrown);
    if (frame->size > 0) std::snprintf(frame->what, static_cast<size_t>(frame->size), "%s", text ? text : "host error");
    chain::unwind_to(frame->record, exception);
    msvc::destroy(thrown);
    chain::pop(frame->record);
    __builtin_longjmp(frame->jump, 1);
}

__attribute__((noinline)) bool call_with_jump(call_frame& frame, void (*fn)(void*), void* context) {
    if (__builtin_setjmp(frame.jump) != 0) return false; // the chain is back already
    chain::push(frame.record, on_exception);
    try {
        fn(context);
    } catch (...) {
        // A C++ exception of this module passes on; the record must not outlive the frame.
        chain::pop(frame.record);
        throw;
    }
    chain::pop(frame.record);
    return true;
}

} // namespace

bool run_host_call(void (*fn)(void* context), void* context, char* what, int size) {
    call_frame frame;
    frame.what = what;
    frame.size = size;
    return call_with_jump(frame, fn, context);
}

} // namespace tolvex_sdk
