// Setting and clearing environment variables in tests, on both targets.
#pragma once
#include <cstdlib>

namespace test_support {

// value null clears the variable.
inline void set_env(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

} // namespace test_support
