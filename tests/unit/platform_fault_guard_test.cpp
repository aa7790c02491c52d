// The fault guard: every kind of fault inside a guarded call comes back as a report, twice in a
// row, nested, and the process goes on with its handlers, signal mask and stack as before.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/call_fault.h"
#include "platform/fault_guard.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN // keeps COM's IID_IUnknown out; the host's own is used
#include <windows.h>

#include <csignal>
#include <cstdlib>
#else
#include <signal.h>
#endif

using tolvex::platform::fault_kind;
using tolvex::platform::fault_report;
using tolvex::platform::guarded;

namespace {

// Volatile makes each read of these happen at run time, so the compiler cannot fold the division
// or the bad access away, or warn it out of existence, before a guard is there to see the fault.
volatile int zero = 0;
volatile int numerator = 7;
// Depths in recurse start at 0 and count up, so -1 is not met before the stack runs out. Being
// volatile, it also keeps the compiler from concluding that the recursion has no end.
volatile int stop_depth = -1;
// The pointer itself is volatile, not the int behind it: its value has to be loaded each time, and
// so is unknown at compile time.
int* volatile null_pointer = nullptr;
// Low but not null, so the expected report shows 0x00000010 and proves that the address is the
// real one and not a fixed zero.
int* volatile low_pointer = reinterpret_cast<int*>(0x10);

// The faults are raised outside the sanitizers' checks, as in a plug-in built without them.
#define RAW_FAULT __attribute__((noinline, no_sanitize("address", "undefined")))

// Uses up the stack in steps of at least 512 bytes: a stack of 8 MB would last for at most 16384
// calls. The volatile pad has to be written, and adding pad[0] after the inner call keeps it from
// becoming a tail call, which would run in constant stack.
RAW_FAULT int recurse(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == stop_depth) return 0;
    return recurse(depth + 1) + pad[0];
}
RAW_FAULT void null_dereference() { *null_pointer = 1; }
RAW_FAULT void low_address_read() {
    // Storing into a volatile keeps the read alive although nobody uses the value.
    volatile int v = *low_pointer;
    (void)v;
}
RAW_FAULT void trap_instruction() { __builtin_trap(); }
RAW_FAULT void divide_by_zero() {
    // Computes 7 / 0 and counts on the processor trapping it, as x86 does for integers.
    volatile int r = numerator / zero;
    (void)r;
}
RAW_FAULT void overflow_stack() { (void)recurse(0); }

// One way to fail and the report expected for it. raise is a plain function pointer, so lambdas in
// the table cannot capture. what is compared as a whole string: "" demands an empty text and does
// not mean "don't care".
struct fault_case {
    const char* name;
    void (*raise)();
    fault_kind kind;
    const char* what;
};

// Several tests walk this table, so a new row has to hold alone, nested and repeated. Names also
// have to stay distinct once their punctuation has become underscores, as they turn into test
// names.
const fault_case fault_cases[] = {
    // The access and its address, as the system gives them.
    {"null dereference", null_dereference, fault_kind::access_violation, "writing 0x00000000"},
    {"low address read", low_address_read, fault_kind::access_violation, "reading 0x00000010"},
    {"trap instruction", trap_instruction, fault_kind::illegal_instruction, ""},
    {"integer division by zero", divide_by_zero, fault_kind::arithmetic, ""},
    {"stack overflow", overflow_stack, fault_kind::stack_overflow, ""},
    {"std::exception", [] { throw std::runtime_error("plug-in gave up"); }, fault_kind::cxx_exception,
     "plug-in gave up"},
    {"thrown int", [] { throw 42; }, fault_kind::cxx_exception, ""},
};

class PlatformFaultGuardKinds : public ::testing::TestWithParam<fault_case> {};

// The second round catches what a first fault may leave behind, such as a signal still blocked or
// a stack guard page not set up again; either would make the same fault end the process the next
// time.
TEST_P(PlatformFaultGuardKinds, reports_the_fault_twice_and_the_process_goes_on) {
    const fault_case& c = GetParam();
    for (int round = 0; round < 2; ++round) {
        fault_report report;
        // Tells where the call stopped: 0 if it did not run, 1 if raise did not return, 2 if raise
        // came back without a fault. Only 1 is right.
        int reached = 0;
        const bool ok = guarded(
            [&] {
                reached = 1;
                c.raise();
                reached = 2;
            },
            &report);
        EXPECT_FALSE(ok) << c.name << " round " << round;
        EXPECT_EQ(reached, 1);
        EXPECT_EQ(report.kind, c.kind) << c.name << " round " << round << ": "
                                       << tolvex::platform::fault_kind_name(report.kind);
        EXPECT_STREQ(report.what, c.what);
        // Usable afterwards: a normal guarded call, exceptions and the heap work.
        int value = 0;
        // Here the guard is called without a report, which is optional.
        EXPECT_TRUE(guarded([&] { value = 7; }));
        EXPECT_EQ(value, 7);
        EXPECT_THROW(throw std::logic_error("x"), std::logic_error);
        // Long enough not to fit a string's internal buffer, so it has to come from the heap.
        std::string s(10000, 'x');
        EXPECT_EQ(s.size(), 10000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlatformFaultGuardKinds, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores:
                             // "std::exception" becomes "std__exception".
                             std::string n = info.param.name;
                             // The cast to unsigned char matters because isalnum is undefined for
                             // negative values other than EOF.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(PlatformFaultGuard, innermost_guard_reports_and_outer_goes_on) {
    for (const fault_case& c : fault_cases) {
        fault_report outer_report, inner_report;
        // Starts as true, so the check below also fails if the inner result was not assigned.
        bool inner_ok = true;
        bool after_inner = false;
        const bool outer_ok = guarded(
            [&] {
                inner_ok = guarded([&] { c.raise(); }, &inner_report);
                after_inner = true;
            },
            &outer_report);
        EXPECT_TRUE(outer_ok) << c.name;
        EXPECT_TRUE(after_inner) << c.name;
        EXPECT_FALSE(inner_ok) << c.name;
        EXPECT_EQ(inner_report.kind, c.kind) << c.name;
        // For the outer guard the call ended normally, since the inner one consumed the fault.
        EXPECT_EQ(outer_report.kind, fault_kind::none) << c.name;

        // After the inner guard is gone, the outer one still catches.
        const bool outer_again = guarded(
            [&] {
                (void)guarded([] {});
                // The empty inner guard has come and gone by now. If its end removed the handling
                // altogether instead of giving it back to the outer guard, this fault would go
                // uncaught.
                c.raise();
            },
            &outer_report);
        EXPECT_FALSE(outer_again) << c.name;
        EXPECT_EQ(outer_report.kind, c.kind) << c.name;
    }
}

// Every signal (native) or exception code (Windows) that the guard sorts into a kind, raised as
// the system raises it, comes back as that kind and never as a plain "processor fault".
struct raised_case {
    const char* name;
    // Wide enough for a Windows exception code; a signal number is cast back to int when raised.
    unsigned long code;
    fault_kind kind;
};

#if defined(_WIN32)
// Passes no exception arguments, so an access violation raised this way carries no address; the
// test therefore compares the kind only.
void raise_code(unsigned long code) { RaiseException(code, 0, 0, nullptr); }
const raised_case raised_cases[] = {
    {"EXCEPTION_ACCESS_VIOLATION", EXCEPTION_ACCESS_VIOLATION, fault_kind::access_violation},
    {"EXCEPTION_IN_PAGE_ERROR", EXCEPTION_IN_PAGE_ERROR, fault_kind::access_violation},
    {"EXCEPTION_ARRAY_BOUNDS_EXCEEDED", EXCEPTION_ARRAY_BOUNDS_EXCEEDED, fault_kind::access_violation},
    {"EXCEPTION_DATATYPE_MISALIGNMENT", EXCEPTION_DATATYPE_MISALIGNMENT, fault_kind::access_violation},
    {"EXCEPTION_ILLEGAL_INSTRUCTION", EXCEPTION_ILLEGAL_INSTRUCTION, fault_kind::illegal_instruction},
    {"EXCEPTION_PRIV_INSTRUCTION", EXCEPTION_PRIV_INSTRUCTION, fault_kind::illegal_instruction},
    {"EXCEPTION_INT_DIVIDE_BY_ZERO", EXCEPTION_INT_DIVIDE_BY_ZERO, fault_kind::arithmetic},
    {"EXCEPTION_INT_OVERFLOW", EXCEPTION_INT_OVERFLOW, fault_kind::arithmetic},
    {"EXCEPTION_FLT_DIVIDE_BY_ZERO", EXCEPTION_FLT_DIVIDE_BY_ZERO, fault_kind::arithmetic},
    {"EXCEPTION_FLT_INVALID_OPERATION", EXCEPTION_FLT_INVALID_OPERATION, fault_kind::arithmetic},
    {"EXCEPTION_FLT_OVERFLOW", EXCEPTION_FLT_OVERFLOW, fault_kind::arithmetic},
    {"EXCEPTION_FLT_UNDERFLOW", EXCEPTION_FLT_UNDERFLOW, fault_kind::arithmetic},
    {"EXCEPTION_FLT_INEXACT_RESULT", EXCEPTION_FLT_INEXACT_RESULT, fault_kind::arithmetic},
    {"EXCEPTION_FLT_DENORMAL_OPERAND", EXCEPTION_FLT_DENORMAL_OPERAND, fault_kind::arithmetic},
    {"EXCEPTION_FLT_STACK_CHECK", EXCEPTION_FLT_STACK_CHECK, fault_kind::arithmetic},
};
#else
void raise_code(unsigned long code) { ::raise(static_cast<int>(code)); }
// A raised SIGSEGV comes from no bad access, and has to be sorted as an access violation, not as a
// stack overflow.
const raised_case raised_cases[] = {
    {"SIGSEGV", SIGSEGV, fault_kind::access_violation},
    {"SIGBUS", SIGBUS, fault_kind::access_violation},
    {"SIGILL", SIGILL, fault_kind::illegal_instruction},
    {"SIGFPE", SIGFPE, fault_kind::arithmetic},
};
#endif

TEST(PlatformFaultGuard, every_fault_code_the_guard_sorts_reports_its_kind) {
    for (const raised_case& c : raised_cases) {
        fault_report report;
        EXPECT_FALSE(guarded([&] { raise_code(c.code); }, &report)) << c.name;
        EXPECT_EQ(report.kind, c.kind) << c.name << ": " << tolvex::platform::fault_kind_name(report.kind);
    }
}

TEST(PlatformFaultGuard, normal_call_reports_none) {
    fault_report report;
    // Set to a wrong value first, so that none below proves that guarded resets a reused report.
    report.kind = fault_kind::other;
    int calls = 0;
    EXPECT_TRUE(guarded([&] { ++calls; }, &report));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(report.kind, fault_kind::none);
    EXPECT_STREQ(report.what, "");
}

// Follows both failing paths and the normal one. The fault's text joins the kind with a space, the
// exception's with a colon, and both get the same prefix.
TEST(PlatformFaultGuard, call_foreign_turns_a_fault_into_host_error) {
    try {
        tolvex::platform::call_foreign([] { null_dereference(); });
        // Reached only if nothing was thrown; FAIL then leaves the test at once, so the later
        // parts do not run.
        FAIL() << "no host_error";
    } catch (const host_error& e) {
        EXPECT_EQ(std::string(e.what()), "fault in plug-in: access violation writing 0x00000000");
    }
    try {
        tolvex::platform::call_foreign([] { throw std::runtime_error("bad settings"); });
        FAIL() << "no host_error";
    } catch (const host_error& e) {
        EXPECT_EQ(std::string(e.what()), "fault in plug-in: C++ exception: bad settings");
    }
    int value = 0;
    EXPECT_NO_THROW(tolvex::platform::call_foreign([&] { value = 5; }));
    EXPECT_EQ(value, 5);
}

TEST(PlatformFaultGuard, long_exception_text_is_cut) {
    fault_report report;
    EXPECT_FALSE(guarded([] { throw std::runtime_error(std::string(1000, 'w')); }, &report));
    // what is an array inside the report, so sizeof gives its capacity, and one byte of it goes to
    // the terminator. The 1000 characters must stay longer than that for the cut to be tested.
    EXPECT_EQ(std::string(report.what), std::string(sizeof report.what - 1, 'w'));
}

#if defined(_WIN32)
// Besides processor faults, a guard on Windows takes what leaves foreign code unhandled: an
// MSVC-built module's throw and an abort of a plug-in's own runtime. What the called code handles
// itself never reaches it, and the process keeps its abort action.
void abort_sentinel(int) {}

TEST(PlatformFaultGuard, foreign_throws_and_runtime_aborts_are_reported_and_own_handlers_keep_theirs) {
    // Installs a known abort handler and keeps the former one, so that the end of the test can
    // tell whether the guards left it in place.
    void (*const before)(int) = std::signal(SIGABRT, abort_sentinel);
    const struct {
        const char* name;
        void (*raise)();
        fault_kind kind;
    } cases[] = {
        {"MSVC throw", [] { RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr); }, fault_kind::cxx_exception},
        {"other exception code", [] { RaiseException(0xE0001234, 0, 0, nullptr); }, fault_kind::other},
        {"abort", [] { std::abort(); }, fault_kind::runtime_abort},
        {"abort in an inner guard's outer", [] { (void)guarded([] {}); std::abort(); }, fault_kind::runtime_abort},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 2; ++round) {
            fault_report report;
            EXPECT_FALSE(guarded([&] { c.raise(); }, &report)) << c.name << " round " << round;
            EXPECT_EQ(report.kind, c.kind) << c.name << " round " << round << ": "
                                           << tolvex::platform::fault_kind_name(report.kind);
        }
    }
    bool unreadable = false;
    // IsBadReadPtr probes the address and handles the access violation itself. A guard that took
    // exceptions before the called code's own handlers would wrongly report a fault here.
    EXPECT_TRUE(guarded([&] { unreadable = IsBadReadPtr(reinterpret_cast<const void*>(uintptr_t(16)), 4) != 0; }));
    EXPECT_TRUE(unreadable);
    // signal returns the handler it replaces, so this one call both checks that the sentinel
    // survived every guard and puts the former handler back. It has to come last.
    EXPECT_EQ(std::signal(SIGABRT, before), abort_sentinel);
}
#else
// What the process had before a guard is back after it, fault or not.
bool sentinel_called = false;
void sentinel(int) { sentinel_called = true; }

TEST(PlatformFaultGuard, restores_handlers_mask_and_alternate_stack) {
    // clang-format off
    struct sigaction mine{}, before[4];
    // clang-format on
    mine.sa_handler = sentinel;
    sigemptyset(&mine.sa_mask);
    // The positions match those in before, which the loops at both ends rely on; a further signal
    // needs a larger array and higher loop limits.
    const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
    for (int i = 0; i < 4; ++i) sigaction(signals[i], &mine, &before[i]);
    stack_t alt_before{};
    // With a null first argument this only queries the alternate stack; sigprocmask with a null
    // set does the same for the mask.
    sigaltstack(nullptr, &alt_before);
    sigset_t mask_before;
    sigprocmask(SIG_BLOCK, nullptr, &mask_before);

    for (const fault_case& c : fault_cases) {
        EXPECT_FALSE(guarded([&] { c.raise(); })) << c.name;
        for (int s : signals) {
            // clang-format off
            struct sigaction now{};
            // clang-format on
            sigaction(s, nullptr, &now);
            EXPECT_EQ(reinterpret_cast<void*>(now.sa_handler), reinterpret_cast<void*>(sentinel)) << c.name;
        }
        sigset_t mask_now;
        sigprocmask(SIG_BLOCK, nullptr, &mask_now);
        // A signal is normally blocked while its handler runs. Leaving the handler by a jump that
        // does not restore the mask would keep it blocked, which shows up here.
        for (int s : signals) EXPECT_EQ(sigismember(&mask_now, s), sigismember(&mask_before, s)) << c.name;
        stack_t alt_now{};
        sigaltstack(nullptr, &alt_now);
        EXPECT_EQ(alt_now.ss_sp, alt_before.ss_sp) << c.name;
        EXPECT_EQ(alt_now.ss_flags & SS_DISABLE, alt_before.ss_flags & SS_DISABLE) << c.name;
    }
    // The guard's handlers stand in front during a guarded call, so none of the faults may have
    // reached the sentinel.
    EXPECT_FALSE(sentinel_called);
    // Failed EXPECTs do not leave the test, so the former handlers come back even then.
    for (int i = 0; i < 4; ++i) sigaction(signals[i], &before[i], nullptr);
}
#endif

} // namespace

// Whose a fault is: the line after "Aborted(TOLVEX)" names the code, the call, the frame and the reason.
TEST(PlatformCallFault, the_line_names_whose_fault_it_is) {
    using tolvex::platform::at_frame;
    using tolvex::platform::call_foreign_as;
    using tolvex::platform::host_step;
    struct line_case {
        const char* name;
        void (*run)();
        const char* line;
    };
    // Each line runs from the code's name through the call and the frame to the reason, dropping
    // what is unknown: without a frame " at frame 7" is missing, and without a named call only
    // "host" remains. With frames 1 and 4 nested, 4 is the one named.
    const line_case cases[] = {
        {"an effector's fault in a frame",
         [] { at_frame(7, [] { call_foreign_as("Glow", "effector_apply", [] { null_dereference(); }); }); },
         "Glow: effector_apply at frame 7: access violation writing 0x00000000"},
        {"an effector's throw outside a frame",
         [] { call_foreign_as("Tag", "effector_begin", [] { throw std::runtime_error("no settings"); }); },
         "Tag: effector_begin: C++ exception: no settings"},
        {"a host operation in a frame",
         [] { at_frame(3, [] { host_step("render", [] { throw host_error("out of memory"); }); }); },
         "host: render at frame 3: out of memory"},
        {"a host error of no named call", [] { at_frame(2, [] { throw host_error("gone"); }); }, "host at frame 2: gone"},
        {"the innermost frame stays",
         [] { at_frame(1, [] { at_frame(4, [] { throw host_error("x"); }); }); }, "host at frame 4: x"},
    };
    for (const line_case& c : cases) {
        struct messages {
            std::vector<std::string> lines;
            void message(const char* text) { lines.push_back(text); }
        } out;
        try {
            c.run();
            // Unlike FAIL, this records the failure and lets the remaining cases run.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (...) {
            // The exception is not passed along, so the call has to stay inside the catch block,
            // while it is still the current one.
            tolvex::platform::report_aborted(&out, "Aborted(TOLVEX)");
        }
        // Comparing the whole vector also fixes the order and rules out extra messages.
        EXPECT_EQ(out.lines, (std::vector<std::string>{"Aborted(TOLVEX)", c.line})) << c.name;
    }
}
