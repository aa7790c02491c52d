// The fault guard on Windows: a vectored exception handler, in place only while a guard runs,
// turns a processor exception into a jump back to the innermost guard. A thread that overflowed
// its stack gets its guard page back before the guard returns.
#define WIN32_LEAN_AND_MEAN // keeps COM's IID_IUnknown out; the host's own is used
#include <windows.h>

#include <cstdint>
#include <exception>

#include "platform/fault_guard.h"
#include "plugin/texts.h"

namespace tolvex::platform {

namespace {

struct guard_frame {
    void* jump[5]; // __builtin_setjmp buffer
    guard_frame* outer;
    void* seh_chain; // fs:[0] when the guard began
    volatile fault_kind kind;
};

thread_local guard_frame* innermost = nullptr;

int guard_users = 0; // threads running a guard, under install_lock
PVOID vectored_handler = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER saved_filter = nullptr;
CRITICAL_SECTION install_lock;
bool install_lock_ready = [] {
    InitializeCriticalSection(&install_lock);
    return true;
}();

void* read_seh_chain() {
    void* p;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(p));
    return p;
}
void write_seh_chain(void* p) { __asm__ volatile("movl %0, %%fs:0" : : "r"(p) : "memory"); }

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
    default: return fault_kind::none;
    }
}

[[noreturn]] void leave_to(guard_frame* frame, fault_kind kind) {
    frame->kind = kind;
    __builtin_longjmp(frame->jump, 1);
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
    guard_frame* frame = innermost;
    if (!frame || !info || !info->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
    const fault_kind kind = kind_of(info->ExceptionRecord->ExceptionCode);
    if (kind == fault_kind::none) return EXCEPTION_CONTINUE_SEARCH; // notifications, foreign C++ throws
    leave_to(frame, kind);
}

// Any other exception that no handler of the plug-in took.
LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    guard_frame* frame = innermost;
    if (!frame) return saved_filter ? saved_filter(info) : EXCEPTION_CONTINUE_SEARCH;
    leave_to(frame, fault_kind::other);
}

void install() {
    EnterCriticalSection(&install_lock);
    if (guard_users++ == 0) {
        vectored_handler = AddVectoredExceptionHandler(1, on_exception);
        saved_filter = SetUnhandledExceptionFilter(on_unhandled);
    }
    LeaveCriticalSection(&install_lock);
}

void uninstall() {
    EnterCriticalSection(&install_lock);
    if (--guard_users == 0) {
        if (vectored_handler) RemoveVectoredExceptionHandler(vectored_handler);
        vectored_handler = nullptr;
        SetUnhandledExceptionFilter(saved_filter);
        saved_filter = nullptr;
    }
    LeaveCriticalSection(&install_lock);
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

__attribute__((noinline)) bool call_with_jump(guard_frame& frame, void (*fn)(void*), void* context,
                                              fault_report* report) {
    if (__builtin_setjmp(frame.jump) != 0) return false;
    try {
        fn(context);
        return true;
    } catch (const std::exception& e) {
        frame.kind = fault_kind::cxx_exception;
        copy_text(report->what, e.what());
    } catch (...) {
        frame.kind = fault_kind::cxx_exception;
    }
    return false;
}

} // namespace

bool run_guarded(void (*fn)(void* context), void* context, fault_report* report) {
    fault_report local;
    if (!report) report = &local;
    *report = fault_report{};
    guard_frame frame;
    frame.outer = innermost;
    frame.kind = fault_kind::none;
    frame.seh_chain = read_seh_chain();
    install();
    innermost = &frame;
    const bool ok = call_with_jump(frame, fn, context, report);
    innermost = frame.outer;
    if (!ok && frame.kind != fault_kind::cxx_exception) write_seh_chain(frame.seh_chain);
    uninstall();
    if (frame.kind == fault_kind::stack_overflow) restore_stack_guard();
    report->kind = ok ? fault_kind::none : frame.kind;
    return ok;
}

} // namespace tolvex::platform
