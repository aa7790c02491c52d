// MSVC C++ throws as a host built with MSVC raises them, for the tests of the Windows host
// boundary: objects laid out as MSVC lays them out, with a counting destructor, and a record in the
// exception chain that stands in for an MSVC frame with destructors. Windows only.
#pragma once
#include <cstring>

#include "sdk/support/exception_chain_win32.h"
#include "sdk/support/msvc_exception_win32.h"

namespace test_support::msvc_throws {

namespace chain = tolvex_sdk::chain;
namespace msvc = tolvex_sdk::msvc;

// What happened, in order: 'u' a probe's frame unwound, 'd' a thrown object destroyed.
struct event_log {
    char events[16] = {};
    int destroyed = 0;
    void add(char c) {
        const size_t n = std::strlen(events);
        if (n + 1 < sizeof events) events[n] = c;
    }
};
inline event_log happened;

// An object whose class derives from std::exception, its what() overridden: the base keeps a text
// of its own that what() does not return.
struct std_error {
    const void* const* vftable;
    const char* base_text; // std::exception's
    bool base_owns_text;
    const char* text; // what the override returns
};

inline void __attribute__((thiscall)) destroy_object(void*) {
    ++happened.destroyed;
    happened.add('d');
}
inline void* __attribute__((thiscall)) delete_object(void* object, unsigned) {
    destroy_object(object);
    return object;
}
inline const char* __attribute__((thiscall)) overridden_what(const void* object) {
    return static_cast<const std_error*>(object)->text;
}
inline const char* __attribute__((thiscall)) wrong_what(const void*) { return "what() of the wrong base"; }

inline const void* const std_error_vftable[] = {reinterpret_cast<const void*>(&delete_object),
                                                reinterpret_cast<const void*>(&overridden_what)};
// Another polymorphic base's vftable: its slot 1 is no what().
inline const void* const other_base_vftable[] = {reinterpret_cast<const void*>(&delete_object),
                                                 reinterpret_cast<const void*>(&wrong_what)};

inline const void* const type_info_vftable[1] = {};
template <size_t N>
constexpr msvc::named_type_descriptor<N> type_named(const char (&name)[N]) {
    msvc::named_type_descriptor<N> t{{type_info_vftable, nullptr}, {}};
    for (size_t i = 0; i < N; ++i) t.name[i] = name[i];
    return t;
}
inline constexpr auto parse_error_type = type_named(".?AVparse_error@host@@");
inline constexpr auto runtime_error_type = type_named(".?AVruntime_error@std@@");
inline constexpr auto exception_type = type_named(".?AVexception@std@@");
inline constexpr auto status_type = type_named(".?AUstatus@host@@");

inline constexpr msvc::member_displacement at_start{0, -1, 0};

// The three types of a parse_error : runtime_error : exception, the exception base at d.
struct std_throw {
    msvc::catchable_type types[3];
    msvc::catchable_type_list<3> list;
    msvc::throw_info info;
    std_throw(msvc::member_displacement d, int size)
        : types{{0, &parse_error_type.descriptor, at_start, size, nullptr},
                {0, &runtime_error_type.descriptor, d, sizeof(std_error), nullptr},
                {0, &exception_type.descriptor, d, sizeof(std_error), nullptr}},
          list{{3}, {&types[0], &types[1], &types[2]}}, info{0, &destroy_object, nullptr, &list.array} {}
};

// Throws a parse_error whose what() is text, with the magic number given.
[[noreturn]] inline void throw_std(const char* text, ULONG_PTR magic = msvc::cxx_magic) {
    static const std_throw thrown(at_start, sizeof(std_error));
    std_error object{std_error_vftable, "std::exception's own text", false, text};
    msvc::raise_throw(&object, thrown.info, magic);
}

// The std::exception base second, after another polymorphic base (multiple inheritance).
struct second_base_error {
    const void* const* vftable;
    int data;
    std_error error;
};
[[noreturn]] inline void throw_std_second_base(const char* text) {
    static const std_throw thrown({offsetof(second_base_error, error), -1, 0}, sizeof(second_base_error));
    second_base_error object{other_base_vftable, 7, {std_error_vftable, "std::exception's own text", false, text}};
    msvc::raise_throw(&object, thrown.info);
}

// The std::exception base virtual: found through the virtual base table, whose pointer is the
// object's second member.
struct virtual_base_error {
    const void* const* vftable;
    const int* virtual_bases;
    int data;
    std_error error;
};
[[noreturn]] inline void throw_std_virtual_base(const char* text) {
    constexpr int pdisp = offsetof(virtual_base_error, virtual_bases);
    // Entry 0: the object from the table's pointer; entry 1: the virtual base from it.
    static const int virtual_bases[2] = {-pdisp, static_cast<int>(offsetof(virtual_base_error, error)) - pdisp};
    static const std_throw thrown({0, pdisp, 4}, sizeof(virtual_base_error));
    virtual_base_error object{other_base_vftable, virtual_bases, 7, {std_error_vftable, "std::exception's own text", false, text}};
    msvc::raise_throw(&object, thrown.info);
}

// Throws an object of a type that is no std::exception, with or without a destructor.
[[noreturn]] inline void throw_other(bool with_destructor) {
    static const msvc::catchable_type type{1, &status_type.descriptor, at_start, sizeof(int), nullptr};
    static const msvc::catchable_type_list<1> list{{1}, {&type}};
    static const msvc::throw_info destructed{0, &destroy_object, nullptr, &list.array};
    static const msvc::throw_info plain{0, nullptr, nullptr, &list.array};
    int status = 3;
    msvc::raise_throw(&status, with_destructor ? destructed : plain);
}

// A record in the exception chain on a frame between the catcher and the throw, as an MSVC frame
// with destructors has: counts its handler's calls, logs its unwinding, and keeps the decorated
// names of a C++ throw's types that passed it (separated by spaces).
struct probe {
    int first_pass = 0;
    int unwinding = 0;
    char type_names[200] = {};
    DWORD flags = 0;
    ULONG_PTR magic = 0;
};

struct probe_record {
    chain::record record; // first: the handler finds it from the record it is called for
    probe* counts;
};

inline EXCEPTION_DISPOSITION __cdecl probe_handler(EXCEPTION_RECORD* exception, void* establisher, CONTEXT*, void*) {
    probe& p = *static_cast<probe_record*>(establisher)->counts;
    if (exception->ExceptionFlags & chain::unwinding_flags) {
        ++p.unwinding;
        happened.add('u');
        return ExceptionContinueSearch;
    }
    ++p.first_pass;
    p.flags = exception->ExceptionFlags;
    msvc::thrown thrown;
    if (msvc::read_throw(exception, thrown) && thrown.info && thrown.info->catchable_types) {
        p.magic = exception->ExceptionInformation[0];
        const msvc::catchable_type_array* array = thrown.info->catchable_types;
        for (int i = 0; i < array->count; ++i) {
            if (i) std::strncat(p.type_names, " ", sizeof p.type_names - std::strlen(p.type_names) - 1);
            std::strncat(p.type_names, array->types()[i]->type->name(), sizeof p.type_names - std::strlen(p.type_names) - 1);
        }
    }
    return ExceptionContinueSearch;
}

// Calls raise() on a frame whose record is in the chain; the record is unlinked again only when
// raise() returns.
__attribute__((noinline)) inline void with_probe(probe& counts, void (*raise)()) {
    probe_record r;
    r.counts = &counts;
    chain::push(r.record, probe_handler);
    raise();
    chain::pop(r.record);
}

} // namespace test_support::msvc_throws
