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
