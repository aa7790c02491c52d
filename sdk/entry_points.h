// The entry points of a plug-in library that offers one component, in one line:
//
//   PLUGIN_ENTRY_POINTS(effector_iid, 0x45000001, "Invert", make_invert)
//
// IID: the interface the component implements (effector_iid, attribute_iid, ...); PLUGIN_ID: its
// plug-in id; NAME: the name the host shows; MAKE(host): a new component (new my_effector(host)).
// The host takes the component's first reference. Expand it once, in one source file of the
// library; tolvex_add_effector exports the functions under their plain names.
#pragma once
#include "sdk/plugin.h"

#define PLUGIN_ENTRY_POINTS(IID, PLUGIN_ID, NAME, MAKE)                                                          \
    PLUGIN_EXPORT int HOST_STDCALL get_interface_version(void*) { return host_interface_version; }              \
    PLUGIN_EXPORT int HOST_STDCALL has_interface(const interface_id* iid, host_interface*) {                    \
        return iid && *iid == (IID) ? 1 : 0;                                                                     \
    }                                                                                                            \
    PLUGIN_EXPORT const char* HOST_STDCALL get_name(const interface_id* iid, int, host_interface*, void*) {     \
        return iid && *iid == (IID) ? (NAME) : "";                                                               \
    }                                                                                                            \
    PLUGIN_EXPORT int HOST_STDCALL get_id(const interface_id* iid, int, void*) {                                \
        return iid && *iid == (IID) ? (PLUGIN_ID) : 0;                                                           \
    }                                                                                                            \
    PLUGIN_EXPORT unknown_interface* HOST_STDCALL create_interface(const interface_id* iid, int index,          \
                                                                   unknown_interface** out, host_interface* host, \
                                                                   void*) {                                      \
        if (!iid || *iid != (IID) || index != 0) return nullptr;                                                 \
        unknown_interface* made = nullptr;                                                                       \
        try {                                                                                                    \
            made = MAKE(host);                                                                                   \
        } catch (...) {                                                                                          \
            return nullptr;                                                                                      \
        }                                                                                                        \
        if (!made) return nullptr;                                                                               \
        made->AddRef();                                                                                          \
        if (out) *out = made;                                                                                    \
        return made;                                                                                             \
    }                                                                                                            \
    PLUGIN_EXPORT bool HOST_STDCALL is_resident(const interface_id*, int, void*) { return false; }              \
    PLUGIN_EXPORT int HOST_STDCALL get_text_encoding(host_interface*, void*) { return 0; }
