// The host's built-in plug-in modules (offered to plug-ins through count_plugin_modules /
// get_plugin_module, consulted by the controller only above host version 36035).
// Module 0 offers one effector, "Sharpen (built-in)" (plug-in id 0x48000100): a 3 x 3 sharpen of
// the image window's pixels; its settings stream holds one float, the amount (default 1).
#pragma once
#include <string>

#include "sdk/plugin.h"

namespace reference_host {

class host_application;

inline constexpr int sharpen_plugin_id = 0x48000100;

int count_builtin_modules();
// Module k with one reference; null outside 0 ... count - 1.
plugin_module_interface* make_builtin_module(host_application& host, int k);
// A new built-in component of that identity and plug-in id (one reference), or null.
unknown_interface* make_builtin_component(host_application& host, const interface_id& iid, int plugin_id);
// The name of a built-in implementation (UTF-8), or "" when there is none.
std::string builtin_name(const interface_id& iid, int plugin_id);

} // namespace reference_host
