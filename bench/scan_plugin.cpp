// A plug-in library for the scan benchmark: an effector that offers every entry point the scan
// asks for except is_resident and get_text_encoding, so that both go through the search for a
// decorated name. The benchmark copies it 200 times.
#include "sdk/plugin.h"

namespace {
constexpr int plugin_id = 0x44000B02;
}

PLUGIN_EXPORT int HOST_STDCALL get_interface_version(void*) { return host_interface_version; }
PLUGIN_EXPORT int HOST_STDCALL has_interface(const interface_id* iid, host_interface*) {
    return iid && *iid == effector_iid ? 1 : 0;
}
PLUGIN_EXPORT const char* HOST_STDCALL get_name(const interface_id* iid, int, host_interface*, void*) {
    return iid && *iid == effector_iid ? "Bench scan" : "";
}
PLUGIN_EXPORT int HOST_STDCALL get_id(const interface_id* iid, int, void*) {
    return iid && *iid == effector_iid ? plugin_id : 0;
}
PLUGIN_EXPORT unknown_interface* HOST_STDCALL create_interface(const interface_id*, int, unknown_interface** out,
                                                               host_interface*, void*) {
    if (out) *out = nullptr;
    return nullptr;
}
