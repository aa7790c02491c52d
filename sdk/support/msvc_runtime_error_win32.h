// A std::runtime_error thrown as a module built with MSVC throws it (exception 0xE06D7363): the
// object laid out as MSVC lays out a std::runtime_error, living in the raising frame until the
// catcher destroys it; catch (const std::exception&) of an MSVC module takes it.
#pragma once
#include <cstdlib>
#include <cstring>
#include <new>

#include "msvc_exception_win32.h"

namespace tolvex_sdk::msvc {

namespace runtime_error_parts {

// std::exception's layout: the vftable, then the text and whether the object owns it.
struct object {
    const void* const* vftable;
    const char* text;
    bool owns_text;
};

inline void __attribute__((thiscall)) destroy(void* o) {
    auto* e = static_cast<object*>(o);
    if (e->owns_text) std::free(const_cast<char*>(e->text));
    e->text = nullptr;
    e->owns_text = false;
}

inline void* __attribute__((thiscall)) delete_object(void* o, unsigned flags) {
    destroy(o);
    if (flags & 1) ::operator delete(o);
    return o;
}

inline const char* __attribute__((thiscall)) what(const void* o) {
    const char* text = static_cast<const object*>(o)->text;
    return text ? text : "Unknown exception";
}

inline char* copy_of(const char* text) {
    if (!text) text = "";
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

inline void __attribute__((thiscall)) copy(void* o, const void* from) {
    auto* e = static_cast<object*>(o);
    const auto* f = static_cast<const object*>(from);
    e->vftable = f->vftable;
    e->text = copy_of(f->text);
    e->owns_text = e->text != nullptr;
}

// Slot 0 the scalar deleting destructor, slot 1 what().
inline const void* const vftable[] = {reinterpret_cast<const void*>(&delete_object), reinterpret_cast<const void*>(&what)};

inline const void* const type_info_vftable[1] = {};
inline constexpr named_type_descriptor<sizeof ".?AVruntime_error@std@@"> runtime_error_type{
    {type_info_vftable, nullptr}, ".?AVruntime_error@std@@"};
inline constexpr named_type_descriptor<sizeof ".?AVexception@std@@"> exception_type{
    {type_info_vftable, nullptr}, ".?AVexception@std@@"};

inline constexpr member_displacement at_start{0, -1, 0};
inline const catchable_type runtime_error_catchable{0, &runtime_error_type.descriptor, at_start, sizeof(object),
                                                    reinterpret_cast<const void*>(&copy)};
inline const catchable_type exception_catchable{0, &exception_type.descriptor, at_start, sizeof(object),
                                                reinterpret_cast<const void*>(&copy)};
inline const catchable_type_list<2> types{{2}, {&runtime_error_catchable, &exception_catchable}};
inline const throw_info info{0, &destroy, nullptr, &types.array};

} // namespace runtime_error_parts

// Throws std::runtime_error(what) as MSVC's throw does; never returns.
[[noreturn]] inline void raise_runtime_error(const char* what) {
    runtime_error_parts::object error{runtime_error_parts::vftable, runtime_error_parts::copy_of(what), false};
    error.owns_text = error.text != nullptr;
    raise_throw(&error, runtime_error_parts::info);
}

} // namespace tolvex_sdk::msvc
