// An MSVC-built module's C++ throw on 32-bit Windows: exception 0xE06D7363 with three parameters,
// a magic number, the thrown object and its throw information (all pointers absolute). What a
// catcher reads from it, and the pieces a thrower hands over.
#pragma once
#define WIN32_LEAN_AND_MEAN // keeps COM's IID_IUnknown out; the host's own is used
#include <windows.h>

#include <cstddef>
#include <cstring>

namespace tolvex_sdk::msvc {

inline constexpr DWORD cxx_exception_code = 0xE06D7363;
inline constexpr ULONG_PTR cxx_magic = 0x19930520; // 0x19930521 and 0x19930522 are later forms

using destructor_fn = void(__attribute__((thiscall)) *)(void* object);
using what_fn = const char*(__attribute__((thiscall)) *)(const void* object);

struct type_descriptor {
    const void* vftable; // type_info's
    void* spare;
    // The decorated name follows, e.g. ".?AVexception@std@@".
    const char* name() const { return reinterpret_cast<const char*>(this + 1); }
};
template <size_t N>
struct named_type_descriptor {
    type_descriptor descriptor;
    char name[N];
};

// Where a base sits in the object: at mdisp, or (pdisp >= 0) through the virtual base table
// whose pointer is at pdisp, entry at vdisp.
struct member_displacement {
    int mdisp;
    int pdisp;
    int vdisp;
};

struct catchable_type {
    unsigned properties;
    const type_descriptor* type;
    member_displacement this_displacement;
    int size_or_offset;
    const void* copy_function;
};

struct catchable_type_array {
    int count;
    // count pointers follow
    const catchable_type* const* types() const { return reinterpret_cast<const catchable_type* const*>(this + 1); }
};
template <int N>
struct catchable_type_list {
    catchable_type_array array;
    const catchable_type* types[N];
};

struct throw_info {
    unsigned attributes;
    destructor_fn unwind; // the thrown object's destructor; null for none
    const void* forward_compat;
    const catchable_type_array* catchable_types;
};

static_assert(sizeof(type_descriptor) == 8 && sizeof(catchable_type) == 28 && sizeof(throw_info) == 16,
              "the x86 layout");

struct thrown {
    void* object;
    const throw_info* info;
};

// The thrown object and its type when exception is an MSVC C++ throw of a known form.
inline bool read_throw(const EXCEPTION_RECORD* exception, thrown& out) {
    if (!exception || exception->ExceptionCode != cxx_exception_code || exception->NumberParameters < 3) return false;
    const ULONG_PTR magic = exception->ExceptionInformation[0];
    if (magic < cxx_magic || magic > cxx_magic + 2) return false;
    out.object = reinterpret_cast<void*>(exception->ExceptionInformation[1]);
    out.info = reinterpret_cast<const throw_info*>(exception->ExceptionInformation[2]);
    return true;
}

// The base at displacement d inside object, as MSVC's catch finds it.
inline const void* adjust(const void* object, const member_displacement& d) {
    const char* base = static_cast<const char*>(object);
    const char* p = base + d.mdisp;
    if (d.pdisp >= 0) {
        const char* table = *reinterpret_cast<const char* const*>(base + d.pdisp);
        p += *reinterpret_cast<const int*>(table + d.vdisp) + d.pdisp;
    }
    return p;
}

// what() of the thrown object when one of its types is std::exception (slot 1 of that base's
// vftable); null otherwise.
inline const char* std_what(const thrown& t) {
    if (!t.object || !t.info || !t.info->catchable_types) return nullptr;
    const catchable_type_array* array = t.info->catchable_types;
    for (int i = 0; i < array->count; ++i) {
        const catchable_type* type = array->types()[i];
        if (!type || !type->type || std::strcmp(type->type->name(), ".?AVexception@std@@") != 0) continue;
        const void* base = adjust(t.object, type->this_displacement);
        const what_fn what = (*static_cast<const what_fn* const*>(base))[1];
        return what(base);
    }
    return nullptr;
}

// What a catch does when its block ends: the thrown object's destructor, when it has one.
inline void destroy(const thrown& t) {
    if (t.object && t.info && t.info->unwind) t.info->unwind(t.object);
}

// Throws object as MSVC's throw does; never returns.
[[noreturn]] inline void raise_throw(void* object, const throw_info& info, ULONG_PTR magic = cxx_magic) {
    const ULONG_PTR parameters[3] = {magic, reinterpret_cast<ULONG_PTR>(object), reinterpret_cast<ULONG_PTR>(&info)};
    RaiseException(cxx_exception_code, EXCEPTION_NONCONTINUABLE, 3, parameters);
    __builtin_trap(); // not continuable: no handler may come back
}

} // namespace tolvex_sdk::msvc
