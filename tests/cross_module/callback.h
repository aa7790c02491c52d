// The contract between cross_module_test and its library: the program hands the library an
// object whose operation throws host_error, as the host's objects do when an operation fails.
#pragma once
#include "sdk/plugin.h"

class thrower_interface : public unknown_interface {
public:
    // Throws host_error(text) when fail is true.
    virtual void call(bool fail, const char* text) = 0;
    int32_t references() const { return ref_count; }
};

extern "C" {
// Calls thrower->call(true, text) and catches the host_error: 1 and its text in what when caught
// as host_error, 2 when caught as something else, 0 when nothing was thrown.
typedef int(HOST_STDCALL* catch_in_library_fn)(thrower_interface* thrower, const char* text, char* what, int size);
// Holds a reference to thrower and calls it without catching: the exception passes back to the
// program through the library's frames, which release the reference on the way.
typedef void(HOST_STDCALL* pass_through_library_fn)(thrower_interface* thrower, const char* text);
// Throws host_error(text) from the library.
typedef void(HOST_STDCALL* throw_from_library_fn)(const char* text);
}
