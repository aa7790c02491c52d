// Host errors across the module boundary. On every target the reference host's errors come back
// through host_call as host_error and reach a fault guard with their text. On Windows they are
// MSVC C++ throws: host_call takes every form of one, with the std::exception's what() or a fixed
// text, after the frames between it and the throw are unwound and before the thrown object is
// destroyed; the fault guard unwinds such a throw as well, but no processor fault, and a fault
// inside host_call passes it on to the guard.
#include <gtest/gtest.h>

#include <string>

#include "platform/fault_guard.h"
#include "platform/host_boundary.h"

#if defined(_WIN32)
#include "unit/support/msvc_throws_win32.h"
#endif

using tolvex::platform::fault_kind;
using tolvex::platform::fault_report;
using tolvex::platform::guarded;

namespace {

TEST(PlatformHostErrors, reference_host_errors_come_back_through_host_call_and_reach_the_guard) {
    const struct {
        const char* name;
        void (*raise)();
    } raises[] = {
        {"raise_host_error", [] { tolvex::platform::raise_host_error("rectangle outside the image"); }},
        {"host_operation", [] {
             tolvex::platform::host_operation([]() -> int { throw host_error("rectangle outside the image"); });
         }},
    };
    for (const auto& r : raises) {
        for (int round = 0; round < 2; ++round) {
            std::string text = "none";
            try {
                tolvex::platform::host_call([&] { r.raise(); });
            } catch (const host_error& e) {
                text = e.what();
            }
            EXPECT_EQ(text, "rectangle outside the image") << r.name << " round " << round;

            fault_report report;
            EXPECT_FALSE(guarded([&] { r.raise(); }, &report)) << r.name;
            EXPECT_EQ(report.kind, fault_kind::cxx_exception) << r.name;
            EXPECT_STREQ(report.what, "rectangle outside the image") << r.name;
        }
    }
}

#if defined(_WIN32)

namespace throws = test_support::msvc_throws;
namespace chain = tolvex_sdk::chain;

int* volatile null_pointer = nullptr;
__attribute__((noinline)) void null_dereference() { *null_pointer = 1; }

const std::string long_text(300, 'w');
const std::string cut_text(199, 'w'); // host_call's buffer

struct throw_case {
    const char* name;
    void (*raise)();
    const char* text;   // host_error's
    const char* events; // in order: 'u' the frame between unwound, 'd' the thrown object destroyed
};

const throw_case throw_cases[] = {
    {"std exception, what() overridden", [] { throws::throw_std("rectangle outside the image"); }, "rectangle outside the image", "ud"},
    {"magic 0x19930521", [] { throws::throw_std("later form", 0x19930521); }, "later form", "ud"},
    {"magic 0x19930522", [] { throws::throw_std("later form", 0x19930522); }, "later form", "ud"},
    {"std exception the second base", [] { throws::throw_std_second_base("second base"); }, "second base", "ud"},
    {"std exception a virtual base", [] { throws::throw_std_virtual_base("virtual base"); }, "virtual base", "ud"},
    {"other type", [] { throws::throw_other(true); }, "host error", "ud"},
    {"other type without destructor", [] { throws::throw_other(false); }, "host error", "u"},
    {"long text", [] { throws::throw_std(long_text.c_str()); }, cut_text.c_str(), "ud"},
    {"reference host", [] { tolvex::platform::raise_host_error("the scene is closed"); }, "the scene is closed", "u"},
};

// Every form of an MSVC throw inside host_call comes back as host_error; by then the frame between
// has been unwound and left the chain, and the thrown object has been destroyed once, after it.
TEST(PlatformHostErrors, msvc_throws_inside_host_call_come_back_as_host_error_after_the_unwinding) {
    for (const throw_case& c : throw_cases) {
        throws::happened = {};
        throws::probe probe;
        chain::record* const before = chain::read();
        std::string text = "none";
        int unwound_by_then = -1;
        // A throw host_call missed would reach the guard instead of ending the run.
        fault_report missed;
        EXPECT_TRUE(guarded(
            [&] {
                try {
                    tolvex::platform::host_call([&] { throws::with_probe(probe, c.raise); });
                } catch (const host_error& e) {
                    text = e.what();
                    unwound_by_then = probe.unwinding;
                }
            },
            &missed))
            << c.name << ": " << tolvex::platform::fault_kind_name(missed.kind);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(probe.first_pass, 1) << c.name;
        EXPECT_EQ(unwound_by_then, 1) << c.name;
        EXPECT_EQ(chain::read(), before) << c.name;
        EXPECT_STREQ(throws::happened.events, c.events) << c.name;
    }
}

// The reference host throws what MSVC's throw std::runtime_error(what) throws.
TEST(PlatformHostErrors, the_reference_host_throws_a_runtime_error) {
    throws::probe probe;
    EXPECT_THROW(tolvex::platform::host_call([&] {
                     throws::with_probe(probe, [] { tolvex::platform::raise_host_error("the scene is closed"); });
                 }),
                 host_error);
    EXPECT_EQ(probe.magic, tolvex_sdk::msvc::cxx_magic);
    EXPECT_NE(probe.flags & EXCEPTION_NONCONTINUABLE, 0u);
    EXPECT_STREQ(probe.type_names, ".?AVruntime_error@std@@ .?AVexception@std@@");
}

struct guard_case {
    const char* name;
    void (*raise)();
    bool inside_host_call;
    fault_kind kind;
    const char* what;
    int unwound;   // the frame between the guard and the raise
    int destroyed; // thrown objects of the tests' own types
};

const guard_case guard_cases[] = {
    {"std exception", [] { throws::throw_std("plug-in gave up"); }, false, fault_kind::cxx_exception, "plug-in gave up", 1, 1},
    {"other type", [] { throws::throw_other(true); }, false, fault_kind::cxx_exception, "", 1, 1},
    {"reference host", [] { tolvex::platform::raise_host_error("the scene is closed"); }, false, fault_kind::cxx_exception, "the scene is closed", 1, 0},
    {"access violation", null_dereference, false, fault_kind::access_violation, "writing 0x00000000", 0, 0},
    {"access violation inside host_call", null_dereference, true, fault_kind::access_violation, "writing 0x00000000", 0, 0},
    {"other exception code inside host_call", [] { RaiseException(0xE0001234, 0, 0, nullptr); }, true, fault_kind::other, "", 0, 0},
};

// The guard takes what no one took: an MSVC throw after unwinding the frames down to it, a
// processor fault without; host_call lets everything that is no MSVC throw pass on to it.
TEST(PlatformHostErrors, the_fault_guard_unwinds_msvc_throws_and_takes_what_host_call_passes_on) {
    for (const guard_case& c : guard_cases) {
        throws::happened = {};
        throws::probe probe;
        chain::record* const before = chain::read();
        bool after_host_call = false;
        fault_report report;
        const bool ok = guarded(
            [&] {
                if (!c.inside_host_call) return throws::with_probe(probe, c.raise);
                tolvex::platform::host_call([&] { throws::with_probe(probe, c.raise); });
                after_host_call = true;
            },
            &report);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(after_host_call) << c.name;
        EXPECT_EQ(report.kind, c.kind) << c.name << ": " << tolvex::platform::fault_kind_name(report.kind);
        EXPECT_STREQ(report.what, c.what) << c.name;
        EXPECT_EQ(probe.first_pass, 1) << c.name;
        EXPECT_EQ(probe.unwinding, c.unwound) << c.name;
        EXPECT_EQ(throws::happened.destroyed, c.destroyed) << c.name;
        EXPECT_EQ(chain::read(), before) << c.name;
    }
}

#endif

} // namespace
