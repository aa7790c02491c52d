// Where the build put the test plug-ins, as a path the target's loader takes.
#pragma once
#include <string>

#include "platform/platform.h"

namespace test_support {

// A build-tree path (always written with '/') in the target's form: under Wine, drive Z: and '\'.
inline std::string native_path(std::string p) {
#if defined(_WIN32)
    for (char& c : p)
        if (c == '/') c = '\\';
    if (!p.empty() && p[0] == '\\') p = "Z:" + p;
#endif
    return p;
}

// The folder of the misbehaving test plug-ins, with a final separator.
inline std::string test_plugin_folder() { return native_path(TOLVEX_TEST_PLUGIN_DIR) + tolvex::platform::path_separator; }

inline std::string test_plugin(const char* name) { return test_plugin_folder() + name + ".dll"; }

} // namespace test_support
