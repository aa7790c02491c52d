// The library's exported entry points (standard-call; decorated names on 32-bit Windows).
#pragma once
#include "sdk/sdk.h"

// On Windows the export definition file names the exports; elsewhere they are marked here.
// TOLVEX_RESPONSE_SYMBOL: the assembler name of get_response_to_TOLVEX, which is_resident aliases.
#if defined(_WIN32)
#define TOLVEX_EXPORT
#define TOLVEX_RESPONSE_SYMBOL "get_response_to_TOLVEX@12"
#else
#define TOLVEX_EXPORT __attribute__((visibility("default")))
#define TOLVEX_RESPONSE_SYMBOL "get_response_to_TOLVEX"
#endif

// None of them lets an exception out.
extern "C" {
TOLVEX_EXPORT int HOST_STDCALL has_interface(const interface_id* iid, host_interface* host) noexcept;
TOLVEX_EXPORT const char* HOST_STDCALL get_name(const interface_id* iid, int index, host_interface* host, void* reserved) noexcept;
TOLVEX_EXPORT int HOST_STDCALL get_interface_version(void* reserved) noexcept;
TOLVEX_EXPORT unknown_interface* HOST_STDCALL create_interface(const interface_id* iid, int index, unknown_interface** out,
                                                 host_interface* host, void* reserved) noexcept;
TOLVEX_EXPORT int HOST_STDCALL get_id(const interface_id* iid, int index, void* reserved) noexcept;
TOLVEX_EXPORT int HOST_STDCALL get_exception(void* reserved, void* reserved_2) noexcept;
TOLVEX_EXPORT const char* HOST_STDCALL get_info(plugin_info* info, host_interface* host, void* reserved) noexcept;
TOLVEX_EXPORT bool HOST_STDCALL get_response_to_TOLVEX(const interface_id* iid, int index, void* reserved) noexcept;
TOLVEX_EXPORT int HOST_STDCALL get_text_encoding(host_interface* host, void* reserved) noexcept;
// The same routine as get_response_to_TOLVEX (an alias).
TOLVEX_EXPORT bool HOST_STDCALL is_resident(const interface_id* iid, int index, void* reserved) noexcept;
TOLVEX_EXPORT int HOST_STDCALL set_current_frame_TOLVEX(int frame, int reserved) noexcept;
TOLVEX_EXPORT bool HOST_STDCALL set_with_effector_TOLVEX(int flag, int reserved) noexcept;
}
