// The host's binary contract as C sees it: identities, the member and entry-point calling
// conventions, slot tables and the slots the C host and the C effector call. Nothing here comes
// from the C++ headers: only the layout they promise.
#ifndef C_ABI_H
#define C_ABI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// A member operation: thiscall on 32-bit x86 (the object in ECX, the callee pops the arguments),
// a plain function with the object first elsewhere.
#if defined(__i386__)
#define MEMBER __attribute__((thiscall))
#else
#define MEMBER
#endif

// An entry point of a plug-in library: standard-call on 32-bit Windows.
#if defined(_WIN32)
#define ENTRY __attribute__((stdcall))
#define EXPORT __declspec(dllexport)
#else
#define ENTRY
#define EXPORT __attribute__((visibility("default")))
#endif

typedef struct {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} interface_id;
_Static_assert(sizeof(interface_id) == 16, "an identity is 16 bytes");

#define C_HOST_IID(d1)                                                         \
    {                                                                          \
        d1, 0x8922, 0x11D1, { 0x9A, 0x00, 0x00, 0xC0, 0x4F, 0xCC, 0x9C, 0x26 } \
    }
static const interface_id effector_iid = C_HOST_IID(0x50E47D64);
static const interface_id attribute_iid = C_HOST_IID(0x50E47D67);
static const interface_id window_iid = C_HOST_IID(0x50E47D74);
#undef C_HOST_IID

static inline bool same_iid(const interface_id* a, const interface_id* b) {
    return a && b && memcmp(a, b, sizeof *a) == 0;
}

#define NO_INTERFACE ((int32_t)0x80004002u)
#define DESTROY_FREE 1u // destroy's flag: give the memory back too

typedef struct {
    uint8_t r, g, b, a;
} pixel_rgba;
_Static_assert(sizeof(pixel_rgba) == 4, "four 8-bit channels");

// Left and top included, right and bottom excluded.
typedef struct {
    int left, top, right, bottom;
} pixel_rect;
typedef struct {
    int left, top, right, bottom;
} window_rect;

// What get_info fills: ten 32-bit fields on a 32-bit target.
typedef struct {
    int32_t version;
    int32_t field_2, field_3, field_4, field_5, field_6;
    const char* name;
    const char* maker;
    const char* maker_text;
    const char* description;
} plugin_info;

// One slot of a table: any function, called through the type of its operation. A table is the
// first member of its object.
typedef void (*slot_fn)(void);
#define SLOT(f) ((slot_fn)(&(f))) // &: only a function (or object) fits, never a number
#define TABLE(object) (*(slot_fn const* const*)(object))
#define SLOT_AT(type, object, n) ((type)TABLE(object)[n])

#define TABLE_SIZE(table) (sizeof(table) / sizeof(table)[0])

// Slots of the reference-counted base.
enum {
    slot_query_interface = 0,
    slot_add_ref = 1,
    slot_release = 2,
    slot_destroy = 3,
    slot_is_valid = 4,
    base_slots = 5
};

// Service slots of the host, every scene and every stream, after the base.
enum {
    slot_is_japanese_mode = 5,
    slot_get_version = 6,
    slot_get_scene_interface = 7,
    slot_message = 8,
    slot_show_message_box = 9,
    slot_create_dialog = 10,
    service_slots = 11
};

// Slot counts of the host's objects, and the operations the C effector calls on them: the scene's,
// the stream's, the rendering options' and the image's.
enum { host_slots = 18, scene_slots = 28, stream_slots = 18, rendering_slots = 24, image_slots = 17 };
enum { slot_get_rendering_interface = 17 };
enum { slot_rewind = 11, slot_read_int = 12, slot_write_int = 13 };
enum { slot_get_image_interface = 11 };
enum { slot_image_get_size = 6, slot_get_pixel_block = 7, slot_set_pixel_block = 8 };

// Components.
enum { slot_get_plugin_id = 5, slot_component_version = 6 };
enum {
    effector_slots = 14,
    slot_effector_begin = 7,
    slot_effector_apply = 9,
    slot_effector_finish = 10,
    slot_effector_frame_begin = 11,
    slot_effector_frame_ready = 13
};
enum {
    slot_window_startup = 7,
    slot_window_get_version = 9,
    slot_window_layout = 12,
    slot_window_get_minimum_size = 13,
    slot_window_get_maximum_size = 14,
    slot_window_get_preferred_size = 15
};

// A window's base part: after the table and the count, the host it was made for and a word (0).
typedef struct {
    slot_fn const* table;
    int32_t refs;
    void* host;
    int32_t word;
} window_object;

// Controls (made by a plug-in, registered with the host): no base, their own three slots, then
// the window's services and the control's id after the table.
enum { slot_control_destroy = 0, slot_control_handle = 1, slot_control_paint = 2 };
typedef struct {
    slot_fn const* table;
    void* services;
    int id;
} control_object;

// Call shapes of the slots, the object first.
typedef int32_t(MEMBER* query_fn)(void* self, const interface_id* iid, void** out);
typedef int32_t(MEMBER* count_fn)(void* self);
typedef void*(MEMBER* destroy_fn)(void* self, unsigned flags);
typedef bool(MEMBER* bool_fn)(void* self);
typedef int(MEMBER* int_fn)(void* self);
typedef void(MEMBER* void_fn)(void* self);
typedef void*(MEMBER* object_fn)(void* self);
typedef int(MEMBER* startup_fn)(void* self, int reserved, void* scene, int reserved_2);
typedef void(MEMBER* size_fn)(void* self, int* width, int* height);
typedef bool(MEMBER* paint_fn)(void* self, const window_rect* rect);
typedef void(MEMBER* block_fn)(void* self, const pixel_rect* rect, pixel_rgba* block);
typedef void(MEMBER* const_block_fn)(void* self, const pixel_rect* rect, const pixel_rgba* block);

// Entry points of a plug-in library.
typedef int(ENTRY* get_interface_version_fn)(void* reserved);
typedef int(ENTRY* has_interface_fn)(const interface_id* iid, void* host);
typedef const char*(ENTRY* get_name_fn)(const interface_id* iid, int index, void* host, void* reserved);
typedef void*(ENTRY* create_interface_fn)(const interface_id* iid, int index, void** out, void* host, void* reserved);
typedef int(ENTRY* get_id_fn)(const interface_id* iid, int index, void* reserved);
typedef const char*(ENTRY* get_info_fn)(plugin_info* info, void* host, void* reserved);
typedef bool(ENTRY* get_response_fn)(const interface_id* iid, int index, void* reserved);

#endif
