// Host errors as MSVC C++ throws, as a host built with MSVC raises them (the plug-in side that
// takes them is the SDK's host_call): the thrown object is laid out as MSVC lays out a
// std::runtime_error, and lives in the raising frame until the catcher destroys it.
#include "platform/fault_guard.h"
#include "platform/host_boundary.h"
#include "sdk/support/msvc_exception_win32.h"
#include "sdk/support/msvc_runtime_error_win32.h"

namespace tolvex::platform {

namespace {

namespace msvc = tolvex_sdk::msvc;

const void* const type_info_vftable[1] = {};
constexpr msvc::member_displacement at_start{0, -1, 0};

// Any other exception of the host: an object of a type of its own, without a destructor.
struct host_exception_object {
    int unused;
};
constexpr msvc::named_type_descriptor<sizeof ".?AUhost_exception@reference_host@@"> host_exception_type{
    {type_info_vftable, nullptr}, ".?AUhost_exception@reference_host@@"};
const msvc::catchable_type host_exception_catchable{1, &host_exception_type.descriptor, at_start,
                                                    sizeof(host_exception_object), nullptr};
const msvc::catchable_type_list<1> host_exception_types{{1}, {&host_exception_catchable}};
const msvc::throw_info host_exception_throw{0, nullptr, nullptr, &host_exception_types.array};

} // namespace

void raise_host_error(const char* what) { msvc::raise_runtime_error(what); }

bool host_errors_are_cpp() { return false; }

void raise_host_exception_across_modules() {
    if (!guard_running()) return;
    host_exception_object exception{0};
    msvc::raise_throw(&exception, host_exception_throw);
}

} // namespace tolvex::platform
