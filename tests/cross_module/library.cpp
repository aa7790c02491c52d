// The library side: takes a host error through host_call, lets one pass, and throws one of its own.
#include <cstdio>

#include "callback.h"
#include "platform/host_boundary.h"

PLUGIN_EXPORT int HOST_STDCALL catch_in_library(thrower_interface* thrower, const char* text, char* what, int size) {
    ref_ptr<thrower_interface> held = ref_ptr<thrower_interface>::retain(thrower);
    try {
        tolvex::platform::host_call([&] { held->call(true, text); });
    } catch (const host_error& e) {
        std::snprintf(what, static_cast<size_t>(size), "%s", e.what());
        return 1;
    } catch (...) {
        return 2;
    }
    return 0;
}

PLUGIN_EXPORT void HOST_STDCALL pass_through_library(thrower_interface* thrower, const char* text) {
    thrower->call(true, text);
}

PLUGIN_EXPORT void HOST_STDCALL throw_from_library(const char* text) { throw host_error(text); }

// SSE registers spilled to the stack: a 16-byte vector whose address leaves the function lives in
// a stack slot that the compiler aligns to 16 bytes and reads with aligned moves.
typedef float four_floats __attribute__((vector_size(16)));

__attribute__((noipa)) static void add_four(four_floats* sum, const float* values) {
    four_floats v;
    __builtin_memcpy(&v, values, sizeof v);
    *sum += v;
}

PLUGIN_EXPORT int HOST_STDCALL sum_by_fours(const float* values, int count) {
    four_floats sum = {0, 0, 0, 0};
    for (int i = 0; i + 4 <= count; i += 4) add_four(&sum, values + i);
    return static_cast<int>(sum[0] + sum[1] + sum[2] + sum[3]);
}
