// The fault guard on Linux: signal handlers on a per-thread alternate stack, in place only while
// a guard runs, leave by siglongjmp to the innermost guard.
#include <cxxabi.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdint>
#include <cstring>
#include <exception>

#include "platform/fault_guard.h"
#include "platform/bounded_text.h"

namespace tolvex::platform {

namespace {

constexpr int guarded_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int signal_count = sizeof guarded_signals / sizeof guarded_signals[0];

struct guard_frame {
    sigjmp_buf env;
    guard_frame* outer;
    fault_report* report;
    uintptr_t stack_mark; // an address in run_guarded's frame: the stack above the guarded call
    volatile fault_kind kind;
};

// The alternate stack of one thread, made on its first guard and given back at thread exit.
struct thread_guard_state {
    guard_frame* innermost = nullptr;
    void* alt_stack = nullptr;
    size_t alt_size = 0;
    uintptr_t stack_low = 0; // lowest address of the thread's stack, 0 when unknown
    bool stack_known = false;
    struct sigaction saved[signal_count];
    stack_t saved_alt{};
    bool alt_installed = false;

    ~thread_guard_state() {
        if (alt_stack) ::munmap(alt_stack, alt_size);
    }
};

thread_local thread_guard_state state;

// "writing 0x0000002A" into what, without library calls (a signal handler's text). The access
// comes from the x86 page fault's error code; without it only the address is given.
void note_access(char* what, size_t size, uintptr_t address, void* context) {
    const char* access = "at";
#if defined(__x86_64__) || defined(__i386__)
    const auto error = static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR];
    access = (error & 2) ? "writing" : "reading";
#else
    (void)context;
#endif
    char digits[2 * sizeof address];
    int n = 0;
    for (uintptr_t a = address; a != 0 || n < 8; a >>= 4) digits[n++] = "0123456789ABCDEF"[a & 15];
    size_t at = 0;
    auto put = [&](char c) {
        if (at + 1 < size) what[at++] = c;
    };
    for (const char* p = access; *p; ++p) put(*p);
    put(' ');
    put('0');
    put('x');
    while (n > 0) put(digits[--n]);
    what[at] = '\0';
}

bool near_stack_limit(uintptr_t address, uintptr_t stack_pointer, uintptr_t mark) {
    if (address >= mark) return false;
    if (state.stack_low) {
        // The kernel's guard gap lies below the lowest stack address.
        constexpr uintptr_t gap = uintptr_t(4) << 20;
        if (address + gap >= state.stack_low && address < state.stack_low + (uintptr_t(64) << 10)) return true;
    }
    // Without known bounds: a fault just below the interrupted stack pointer.
    return stack_pointer && address < stack_pointer + 4096 && stack_pointer - address < (uintptr_t(64) << 10);
}

void on_fault(int signal, siginfo_t* info, void* context) {
    guard_frame* frame = state.innermost;
    if (!frame) {
        // A fault of a thread that runs no guard: let the default action happen.
        struct sigaction dfl{};
        dfl.sa_handler = SIG_DFL;
        ::sigemptyset(&dfl.sa_mask);
        ::sigaction(signal, &dfl, nullptr);
        return;
    }
    fault_kind kind = fault_kind::other;
    switch (signal) {
    case SIGSEGV:
    case SIGBUS: {
        kind = fault_kind::access_violation;
        uintptr_t sp = 0;
#if defined(__x86_64__)
        sp = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
        sp = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ESP]);
#else
        (void)context;
#endif
        if (signal == SIGSEGV && near_stack_limit(reinterpret_cast<uintptr_t>(info->si_addr), sp, frame->stack_mark))
            kind = fault_kind::stack_overflow;
        else if (frame->report)
            note_access(frame->report->what, sizeof frame->report->what, reinterpret_cast<uintptr_t>(info->si_addr), context);
        break;
    }
    case SIGILL: kind = fault_kind::illegal_instruction; break;
    case SIGFPE: kind = fault_kind::arithmetic; break;
    default: break;
    }
    frame->kind = kind;
    siglongjmp(frame->env, 1);
}

void learn_stack_bounds() {
    if (state.stack_known) return;
    state.stack_known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) state.stack_low = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attr);
}

void install() {
    learn_stack_bounds();
    if (!state.alt_stack) {
        size_t size = 256 * 1024;
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            state.alt_stack = p;
            state.alt_size = size;
        }
    }
    state.alt_installed = false;
    if (state.alt_stack) {
        stack_t mine{};
        mine.ss_sp = state.alt_stack;
        mine.ss_size = state.alt_size;
        mine.ss_flags = 0;
        // Fails while running on another alternate stack; the handlers then use that one.
        state.alt_installed = ::sigaltstack(&mine, &state.saved_alt) == 0;
    }
    struct sigaction action{};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (int s : guarded_signals) ::sigaddset(&action.sa_mask, s);
    for (int i = 0; i < signal_count; ++i) ::sigaction(guarded_signals[i], &action, &state.saved[i]);
}

void uninstall() {
    for (int i = 0; i < signal_count; ++i) ::sigaction(guarded_signals[i], &state.saved[i], nullptr);
    if (state.alt_installed) {
        stack_t previous = state.saved_alt;
        previous.ss_flags &= SS_DISABLE;
        ::sigaltstack(&previous, nullptr);
        state.alt_installed = false;
    }
}

// The jump target lives in a frame of its own, so that nothing of run_guarded is clobbered.
__attribute__((noinline)) bool call_with_jump(guard_frame& frame, void (*fn)(void*), void* context,
                                              fault_report* report) {
    if (sigsetjmp(frame.env, 1) != 0) return false;
    try {
        fn(context);
        return true;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        frame.kind = fault_kind::cxx_exception;
        copy_bounded(report->what, e.what());
    } catch (...) {
        frame.kind = fault_kind::cxx_exception;
    }
    return false;
}

} // namespace

bool guard_running() { return state.innermost != nullptr; }

bool run_guarded(void (*fn)(void* context), void* context, fault_report* report) {
    fault_report local;
    if (!report) report = &local;
    *report = fault_report{};
    guard_frame frame;
    frame.outer = state.innermost;
    frame.kind = fault_kind::none;
    frame.stack_mark = reinterpret_cast<uintptr_t>(&frame);
    frame.report = report;
    const bool outermost = frame.outer == nullptr;
    if (outermost) install();
    state.innermost = &frame;
    bool ok = false;
    try {
        ok = call_with_jump(frame, fn, context, report);
    } catch (...) { // thread cancellation passes on
        state.innermost = frame.outer;
        if (outermost) uninstall();
        throw;
    }
    state.innermost = frame.outer;
    if (outermost) uninstall();
    report->kind = ok ? fault_kind::none : frame.kind;
    return ok;
}

} // namespace tolvex::platform
