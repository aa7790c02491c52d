// Loads cross_module_library.dll as the host loads a plug-in and calls it under the fault guard,
// raising host errors as the host does (on Windows an MSVC C++ throw: every module has a C++
// runtime of its own). Checks that a host error comes back as host_error inside the library, that
// one the library does not take reaches the guard with its text, and that the library's own throw
// is caught by the guard. Exit status 0 when every case holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "callback.h"
#include "platform/fault_guard.h"
#include "platform/host_boundary.h"
#include "sdk/implements.h"

void* load_module(const char* path);
void* find_entry(void* module, const char* name);

namespace {

using tolvex::platform::fault_kind;
using tolvex::platform::fault_report;

class thrower : public implements<thrower_interface> {
public:
    void call(bool fail, const char* text) override {
        if (fail) tolvex::platform::raise_host_error(text);
    }
};

#if defined(__i386__)
// Calls fn(values, count) with the stack 8 bytes off a 16-byte boundary at the call, as a host
// built with another compiler may leave it (it keeps 4 bytes).
int call_with_stack_off_16(sum_by_fours_fn fn, const float* values, int count) {
    int result;
    asm volatile("mov %%esp, %%esi\n\t"
                 "and $-16, %%esp\n\t"
                 "push %[count]\n\t"
                 "push %[values]\n\t"
                 "call *%[fn]\n\t"
                 "mov %%esi, %%esp\n\t"
                 : "=a"(result)
                 : [fn] "r"(fn), [values] "r"(values), [count] "r"(count)
                 : "esi", "ecx", "edx", "memory", "cc");
    return result;
}
#endif

int failures = 0;
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cross_module_test LIBRARY\n");
        return 2;
    }
    void* module = load_module(argv[1]);
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    auto catch_in_library = reinterpret_cast<catch_in_library_fn>(find_entry(module, "catch_in_library"));
    auto pass_through_library = reinterpret_cast<pass_through_library_fn>(find_entry(module, "pass_through_library"));
    auto throw_from_library = reinterpret_cast<throw_from_library_fn>(find_entry(module, "throw_from_library"));
    auto sum_by_fours = reinterpret_cast<sum_by_fours_fn>(find_entry(module, "sum_by_fours"));
    if (!catch_in_library || !pass_through_library || !throw_from_library || !sum_by_fours) {
        std::fprintf(stderr, "%s lacks an entry point\n", argv[1]);
        return 1;
    }

    thrower t;
    t.AddRef();

    char what[64] = {};
    int caught = -1;
    fault_report report;
    bool ok = tolvex::platform::guarded([&] { caught = catch_in_library(&t, "raised in the program", what, sizeof what); },
                                        &report);
    check(ok && caught == 1 && std::strcmp(what, "raised in the program") == 0,
          "a host error raised in the program is caught as host_error in the library");
    check(t.references() == 1, "the library released its reference after catching");

    ok = tolvex::platform::guarded([&] { pass_through_library(&t, "passed through the library"); }, &report);
    check(!ok && report.kind == fault_kind::cxx_exception && std::strcmp(report.what, "passed through the library") == 0,
          "a host error the library does not take reaches the program's guard with its text");

    ok = tolvex::platform::guarded([&] { throw_from_library("thrown in the library"); }, &report);
    // One runtime for both modules (native): the exception itself arrives; a runtime of the
    // library's own (win32) finds no handler and aborts, which the guard traps.
    check(!ok && (report.kind == fault_kind::cxx_exception || report.kind == fault_kind::runtime_abort),
          "a throw from the library is caught by the program's guard");

    ok = tolvex::platform::guarded([&] { caught = catch_in_library(&t, "again", what, sizeof what); }, &report);
    check(ok && caught == 1 && std::strcmp(what, "again") == 0, "the program goes on after the faults");

    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int sum = -1;
    ok = tolvex::platform::guarded([&] { sum = sum_by_fours(values, 8); }, &report);
    check(ok && sum == 36, "the library adds in SSE registers");
#if defined(__i386__)
    sum = -1;
    ok = tolvex::platform::guarded([&] { sum = call_with_stack_off_16(sum_by_fours, values, 8); }, &report);
    check(ok && sum == 36, "called with the stack only 4-byte aligned, the library aligns its own");
#endif

    return failures == 0 ? 0 : 1;
}
