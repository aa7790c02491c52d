// The fault guard on Windows: a handler registered in the thread's exception chain (fs:[0]) on the
// guard's own frame. Every handler of the called code, and the system loader's around a library's
// DllMain, sees an exception first; only one that none of them took reaches the guard, which then
// jumps back to where the guard began. An MSVC C++ throw that none of them caught is taken as a
// catch (...) takes it: the frames down to the guard are unwound first (those with a record in the
// chain run their destructors) and the thrown object is destroyed; after a processor fault the
// frames are left as they are, as they may be in no state to run code. An abort of a plug-in's
// runtime (msvcrt's SIGABRT) is trapped the same way. A thread that overflowed its stack gets its
// guard page back.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "platform/bounded_text.h"
#include "platform/fault_guard.h"
#include "sdk/support/exception_chain_win32.h"
#include "sdk/support/msvc_exception_win32.h"

namespace tolvex::platform {

namespace {

namespace chain = tolvex_sdk::chain;
namespace msvc = tolvex_sdk::msvc;

struct guard_frame {
    chain::record record; // first: the handler finds its frame from the record it is called for
    void* jump[5];        // __builtin_setjmp buffer
    guard_frame* outer;
    fault_report* report;
    volatile fault_kind kind;
};

thread_local guard_frame* innermost = nullptr;

fault_kind kind_of(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT: return fault_kind::access_violation;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return fault_kind::illegal_instruction;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK: return fault_kind::arithmetic;
    case EXCEPTION_STACK_OVERFLOW: return fault_kind::stack_overflow;
    case msvc::cxx_exception_code: return fault_kind::cxx_exception;
    default: return fault_kind::other;
    }
}

// An access violation's access and address, as the system gives them: "writing 0x00000000".
void note_access(const EXCEPTION_RECORD* exception, char* what, size_t size) {
    if (exception->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || exception->NumberParameters < 2) return;
    const ULONG_PTR access = exception->ExceptionInformation[0];
    const char* word = access == 0 ? "reading" : access == 1 ? "writing" : access == 8 ? "executing" : "at";
    std::snprintf(what, size, "%s 0x%08lX", word, static_cast<unsigned long>(exception->ExceptionInformation[1]));
}

// Back to the guard: the chain as it was when the guard began, then the jump.
[[noreturn]] void leave_to(guard_frame* frame, fault_kind kind) {
    frame->kind = kind;
    chain::pop(frame->record);
    __builtin_longjmp(frame->jump, 1);
}

EXCEPTION_DISPOSITION __cdecl on_exception(EXCEPTION_RECORD* exception, void* establisher, CONTEXT*, void*) {
    if (!exception || (exception->ExceptionFlags & chain::unwinding_flags)) return ExceptionContinueSearch;
    auto* frame = static_cast<guard_frame*>(establisher);
    msvc::thrown thrown;
    if (msvc::read_throw(exception, thrown)) {
        copy_bounded(frame->report->what, msvc::std_what(thrown));
        chain::unwind_to(frame->record, exception);
        msvc::destroy(thrown);
    } else {
        note_access(exception, frame->report->what, sizeof frame->report->what);
    }
    leave_to(frame, kind_of(exception->ExceptionCode));
}

// SIGABRT through msvcrt's signal is shared by every module of the process: installed while any
// thread runs a guard, the handler that was there before is back when the last guard ends.
CRITICAL_SECTION abort_lock;
bool abort_lock_ready = [] {
    InitializeCriticalSection(&abort_lock);
    return true;
}();
int abort_users = 0;
void (*abort_before)(int) = SIG_DFL;

void on_abort(int signal_number) {
    guard_frame* frame = innermost;
    EnterCriticalSection(&abort_lock);
    // msvcrt has put the default action back before calling: the trap stays for the next abort.
    void (*before)(int) = abort_before;
    std::signal(signal_number, frame ? on_abort : before);
    LeaveCriticalSection(&abort_lock);
    if (!frame) {
        // A thread that runs no guard aborts as it would without one.
        std::raise(signal_number);
        return;
    }
    leave_to(frame, fault_kind::runtime_abort);
}

void trap_aborts() {
    EnterCriticalSection(&abort_lock);
    if (abort_users++ == 0) abort_before = std::signal(SIGABRT, on_abort);
    LeaveCriticalSection(&abort_lock);
}

void release_aborts() {
    EnterCriticalSection(&abort_lock);
    if (--abort_users == 0) {
        std::signal(SIGABRT, abort_before == SIG_ERR ? SIG_DFL : abort_before);
        abort_before = SIG_DFL;
    }
    LeaveCriticalSection(&abort_lock);
}

// Puts the guard page back at the lowest committed page of this thread's stack.
void restore_stack_guard() {
    using reset_fn = int(__cdecl*)();
    if (HMODULE crt = GetModuleHandleA("msvcrt.dll")) {
        if (auto reset = reinterpret_cast<reset_fn>(reinterpret_cast<void*>(GetProcAddress(crt, "_resetstkoflw"))))
            if (reset()) return;
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;
    MEMORY_BASIC_INFORMATION here;
    if (!VirtualQuery(&here, &here, sizeof here)) return;
    char* p = static_cast<char*>(here.AllocationBase);
    const char* sp = reinterpret_cast<const char*>(&here);
    MEMORY_BASIC_INFORMATION region;
    while (p < sp && VirtualQuery(p, &region, sizeof region)) {
        if (region.State == MEM_COMMIT) {
            if (region.Protect & PAGE_GUARD) return; // still there
            // Never the page in use, and keep one page of the reserve below.
            if (p > static_cast<char*>(here.AllocationBase) + page &&
                reinterpret_cast<uintptr_t>(p) + page <= (reinterpret_cast<uintptr_t>(sp) & ~(page - 1))) {
                DWORD old;
                VirtualProtect(p, page, PAGE_READWRITE | PAGE_GUARD, &old);
            }
            return;
        }
        p = static_cast<char*>(region.BaseAddress) + region.RegionSize;
    }
}

// The jump target and the chain record live in a frame of their own, below run_guarded's.
__attribute__((noinline)) bool call_with_jump(guard_frame& frame, void (*fn)(void*), void* context,
                                              fault_report* report) {
    if (__builtin_setjmp(frame.jump) != 0) return false; // the chain is back already
    chain::push(frame.record, on_exception);
    try {
        fn(context);
        chain::pop(frame.record);
        return true;
    } catch (const std::exception& e) {
        frame.kind = fault_kind::cxx_exception;
        copy_bounded(report->what, e.what());
    } catch (...) {
        frame.kind = fault_kind::cxx_exception;
    }
    chain::pop(frame.record);
    return false;
}

} // namespace

bool guard_running() { return innermost != nullptr; }

bool run_guarded(void (*fn)(void* context), void* context, fault_report* report) {
    fault_report local;
    if (!report) report = &local;
    *report = fault_report{};
    guard_frame frame;
    frame.outer = innermost;
    frame.kind = fault_kind::none;
    frame.report = report;
    trap_aborts();
    innermost = &frame;
    const bool ok = call_with_jump(frame, fn, context, report);
    innermost = frame.outer;
    release_aborts();
    if (frame.kind == fault_kind::stack_overflow) restore_stack_guard();
    report->kind = ok ? fault_kind::none : frame.kind;
    return ok;
}

} // namespace tolvex::platform
