// Host errors as a host built with MSVC raises them: a C++ throw of std::runtime_error, which is
// the Windows exception 0xE06D7363 with the thrown object and its ThrowInfo. The x86 layouts of
// those records are built here by hand.
#include <stdarg.h>
#include <stdio.h>

#include "host.h"

static int raised, unraised, destroyed;

int host_errors_raised(void) { return raised; }
int host_errors_unraised(void) { return unraised; }
int host_errors_destroyed(void) { return destroyed; }

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static const DWORD msvc_exception_code = 0xE06D7363;
static const ULONG_PTR msvc_magic = 0x19930520;

// A type's identity as the catcher compares it: by its decorated name.
typedef struct {
    const void* type_info_table;
    void* spare;
    char name[24];
} type_descriptor;

typedef struct {
    unsigned properties;
    const type_descriptor* type;
    int mdisp, pdisp, vdisp; // where the type's part of the object is: at the object's address
    int size;
    const void* copy; // the copy constructor (thiscall, this and the source)
} catchable_type;

typedef struct {
    int count;
    const catchable_type* types[2];
} catchable_type_array;

typedef struct {
    unsigned attributes;
    const void* unwind; // the destructor (thiscall), run when the catcher is done with the object
    const void* forward_compat;
    const catchable_type_array* types;
} throw_info;

// std::runtime_error as MSVC lays it out: the table, then std::exception's text and whether the
// object owns it.
typedef struct {
    slot_fn const* table;
    const char* what;
    bool owns_text;
} thrown_error;

static char error_text[256];

static void MEMBER error_destructor(thrown_error* self) {
    (void)self;
    ++destroyed;
}

// The scalar deleting destructor: the object lives in the host's storage, nothing is freed.
static void* MEMBER error_deleting_destructor(thrown_error* self, unsigned flags) {
    (void)flags;
    ++destroyed;
    return self;
}

static const char* MEMBER error_what(thrown_error* self) { return self->what ? self->what : "Unknown exception"; }

static thrown_error* MEMBER error_copy(thrown_error* self, const thrown_error* from) {
    *self = *from;
    return self;
}

static const slot_fn error_table[] = {SLOT(error_deleting_destructor), SLOT(error_what)};
static const slot_fn type_info_table[] = {SLOT(error_deleting_destructor)};

static const type_descriptor runtime_error_type = {type_info_table, NULL, ".?AVruntime_error@std@@"};
static const type_descriptor exception_type = {type_info_table, NULL, ".?AVexception@std@@"};
static const catchable_type runtime_error_catchable = {0, &runtime_error_type, 0, -1, 0, sizeof(thrown_error),
                                                       (const void*)error_copy};
static const catchable_type exception_catchable = {0, &exception_type, 0, -1, 0, sizeof(thrown_error),
                                                   (const void*)error_copy};
static const catchable_type_array error_types = {2, {&runtime_error_catchable, &exception_catchable}};
static const throw_info error_throw_info = {0, (const void*)error_destructor, NULL, &error_types};

// The object thrown: its catcher jumps back past the raising frames, so it lives here rather than
// on one of them.
static thrown_error error_object;

bool host_errors_are_raised(void) { return true; }

void host_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(error_text, sizeof error_text, format, arguments);
    va_end(arguments);
    ++raised;
    printf("  host: raises the host error \"%s\"\n", error_text);
    fflush(stdout);
    error_object.table = error_table;
    error_object.what = error_text;
    error_object.owns_text = false;
    const ULONG_PTR parameters[3] = {msvc_magic, (ULONG_PTR)&error_object, (ULONG_PTR)&error_throw_info};
    RaiseException(msvc_exception_code, EXCEPTION_NONCONTINUABLE, 3, parameters);
}

#else

bool host_errors_are_raised(void) { return false; }

void host_error(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ++unraised;
    printf("  host: a host error here (not raised: C cannot throw a C++ exception): \"%s\"\n", text);
}

#endif
