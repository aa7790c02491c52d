// The contract between cross_module_test and its library: the program hands the library an
// object whose operation fails with a host error, as the host's objects do when an operation fails.
#pragma once
#include "sdk/plugin.h"

class thrower_interface : public unknown_interface {
public:
    // Raises the host error text when fail is true.
    virtual void call(bool fail, const char* text) = 0;
    int32_t references() const { return ref_count; }
};

extern "C" {
// Holds a reference to thrower, calls thrower->call(true, text) through host_call and catches the
// host_error: 1 and its text in what when caught as host_error, 2 when caught as something else,
// 0 when nothing was raised. The reference is released on every path.
typedef int(HOST_STDCALL* catch_in_library_fn)(thrower_interface* thrower, const char* text, char* what, int size);
// Calls thrower->call(true, text) and takes nothing: the host error leaves the library.
typedef void(HOST_STDCALL* pass_through_library_fn)(thrower_interface* thrower, const char* text);
// The sum of the first count values (a multiple of 4), added four at a time in SSE registers.
typedef int(HOST_STDCALL* sum_by_fours_fn)(const float* values, int count);
// Throws host_error(text) from the library.
typedef void(HOST_STDCALL* throw_from_library_fn)(const char* text);
}
