// Host errors as MSVC C++ throws, as a host built with MSVC raises them (the plug-in side that
// takes them is the SDK's host_call): the thrown object is laid out as MSVC lays out a
// std::runtime_error, and lives in the raising frame until the catcher destroys it.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fault_guard.h"
#include "platform/host_boundary.h"
#include "sdk/support/msvc_exception_win32.h"

namespace tolvex::platform {

namespace {

namespace msvc = tolvex_sdk::msvc;

// std::exception's layout: the vftable, then the text and whether the object owns it.
struct runtime_error_object {
    const void* const* vftable;
    const char* text;
    bool owns_text;
};

void __attribute__((thiscall)) destroy_error(void* object) {
    auto* e = static_cast<runtime_error_object*>(object);
    if (e->owns_text) std::free(const_cast<char*>(e->text));
    e->text = nullptr;
    e->owns_text = false;
}

void* __attribute__((thiscall)) delete_error(void* object, unsigned flags) {
    destroy_error(object);
    if (flags & 1) ::operator delete(object);
    return object;
}

const char* __attribute__((thiscall)) error_what(const void* object) {
    const char* text = static_cast<const runtime_error_object*>(object)->text;
    return text ? text : "Unknown exception";
}

char* copy_of(const char* text) {
    if (!text) text = "";
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

void __attribute__((thiscall)) copy_error(void* object, const void* from) {
    auto* e = static_cast<runtime_error_object*>(object);
    const auto* f = static_cast<const runtime_error_object*>(from);
    e->vftable = f->vftable;
    e->text = copy_of(f->text);
    e->owns_text = e->text != nullptr;
}

// Slot 0 the scalar deleting destructor, slot 1 what().
const void* const error_vftable[] = {reinterpret_cast<const void*>(&delete_error),
                                     reinterpret_cast<const void*>(&error_what)};

const void* const type_info_vftable[1] = {};
constexpr msvc::named_type_descriptor<sizeof ".?AVruntime_error@std@@"> runtime_error_type{
    {type_info_vftable, nullptr}, ".?AVruntime_error@std@@"};
constexpr msvc::named_type_descriptor<sizeof ".?AVexception@std@@"> exception_type{
    {type_info_vftable, nullptr}, ".?AVexception@std@@"};

constexpr msvc::member_displacement at_start{0, -1, 0};
const msvc::catchable_type runtime_error_catchable{0, &runtime_error_type.descriptor, at_start,
                                                   sizeof(runtime_error_object), reinterpret_cast<const void*>(&copy_error)};
const msvc::catchable_type exception_catchable{0, &exception_type.descriptor, at_start, sizeof(runtime_error_object),
                                               reinterpret_cast<const void*>(&copy_error)};
const msvc::catchable_type_list<2> runtime_error_types{{2}, {&runtime_error_catchable, &exception_catchable}};
const msvc::throw_info runtime_error_throw{0, &destroy_error, nullptr, &runtime_error_types.array};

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

void raise_host_error(const char* what) {
    runtime_error_object error{error_vftable, copy_of(what), false};
    error.owns_text = error.text != nullptr;
    msvc::raise_throw(&error, runtime_error_throw);
}

bool host_errors_are_cpp() { return false; }

void raise_host_exception_across_modules() {
    if (!guard_running()) return;
    host_exception_object exception{0};
    msvc::raise_throw(&exception, host_exception_throw);
}

} // namespace tolvex::platform
