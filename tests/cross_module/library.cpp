// The library side: catches, passes on and raises host_error across the module boundary.
#include <cstdio>

#include "callback.h"

PLUGIN_EXPORT int HOST_STDCALL catch_in_library(thrower_interface* thrower, const char* text, char* what, int size) {
    try {
        thrower->call(true, text);
    } catch (const host_error& e) {
        std::snprintf(what, static_cast<size_t>(size), "%s", e.what());
        return 1;
    } catch (...) {
        return 2;
    }
    return 0;
}

PLUGIN_EXPORT void HOST_STDCALL pass_through_library(thrower_interface* thrower, const char* text) {
    ref_ptr<thrower_interface> held = ref_ptr<thrower_interface>::retain(thrower);
    held->call(true, text);
}

PLUGIN_EXPORT void HOST_STDCALL throw_from_library(const char* text) { throw host_error(text); }
