// The C host's objects: each a struct whose first member is its table of slots, in the order of
// the host's interfaces. Declared here for the program that drives them.
#ifndef C_HOST_HOST_H
#define C_HOST_HOST_H

#include <stdio.h>

#include "c_abi.h"

#if defined(_WIN32)
#define PATH_SEPARATOR '\\'
#else
#define PATH_SEPARATOR '/'
#endif

// ---- the reference-counted base (base.c) ----

typedef struct host_object host_object;
struct host_object {
    slot_fn const* table;
    int32_t refs;
    bool kept;                 // the host keeps it: a release to 0 is a plug-in's fault, never an end
    void (*end)(host_object*); // what ends a made object before its memory goes (may be null)
    const char* kind;
};

int32_t MEMBER object_query(host_object* self, const interface_id* iid, void** out);
int32_t MEMBER object_add_ref(host_object* self);
int32_t MEMBER object_release(host_object* self);
void* MEMBER object_destroy(host_object* self, unsigned flags);
bool MEMBER object_is_valid(host_object* self);
#define BASE_SLOTS SLOT(object_query), SLOT(object_add_ref), SLOT(object_release), SLOT(object_destroy), SLOT(object_is_valid)

// An object the host keeps (one reference of its own), or one it makes for a caller (one reference,
// ended when the last goes).
void object_init_kept(host_object* object, slot_fn const* table, const char* kind);
void* object_make(size_t size, slot_fn const* table, const char* kind, void (*end)(host_object*));

// Objects made for plug-ins and ended since the start, and references given back once too often.
typedef struct {
    int made, ended, over_released;
} object_counts;
extern object_counts host_object_counts;

// A copy of a text in memory of its own (free it); "" for null.
char* copy_of(const char* text);

// ---- host errors (host_error.c) ----

// Fails the host operation that is running as a real host does: on 32-bit Windows it throws an
// MSVC C++ exception (std::runtime_error with the text) and does not return; elsewhere a C host
// cannot, so the error is only counted and the operation answers its default.
void host_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool host_errors_are_raised(void);
int host_errors_raised(void);
int host_errors_unraised(void);
int host_errors_destroyed(void); // thrown objects whose destructor the catcher ran

// ---- the host application, its memory, messages and dialogs (application.c) ----

void* host_application(void);
void host_set_window_services(void* services);
int host_message_count(void);
int host_messages_with(const char* part); // messages so far that contain part
int host_box_count(void);
int host_question_count(void);
int host_dialogs_asked(void);
size_t host_blocks_outstanding(void);
int host_foreign_frees(void); // free_memory or reallocate_memory of a block the host did not give
void host_application_free(void);

// The six service operations, shared by the host, the scene and every stream.
bool MEMBER service_is_japanese_mode(void* self);
int MEMBER service_get_version(void* self);
void* MEMBER service_get_scene_interface(void* self);
void MEMBER service_message(void* self, const char* text);
bool MEMBER service_show_message_box(void* self, const char* text, bool ask);
void* MEMBER service_create_dialog(void* self, int plugin_id);
#define SERVICE_SLOTS                                                                                                    \
    SLOT(service_is_japanese_mode), SLOT(service_get_version), SLOT(service_get_scene_interface), SLOT(service_message), \
        SLOT(service_show_message_box), SLOT(service_create_dialog)

// ---- the scene and what hangs on it (scene.c) ----

typedef struct {
    host_object base;
    int plugin_id;
    uint8_t* bytes;
    size_t size, capacity, position;
} host_stream;

void* scene_object(void);
// The scene's attribute stream of a plug-in id; null when it has none.
host_stream* scene_stream(int plugin_id);
host_stream* stream_new(int plugin_id);
void stream_free(host_stream* stream);
int stream_reads_past_end(void);
// The animation settings the scene answers (the frame rate can be changed by the host).
void scene_set_frame_rate(int frame_rate);
int scene_frame_rate(void);
int scene_rows(void);
float scene_step(void);
int scene_frame_count(void);
int scene_progress_dialogs(void);
// References plug-ins still hold to the scene and its objects (each one printed).
int scene_held_references(void);
void scene_free(void);

// ---- the rendering options, the image window and the host's renderer (rendering.c) ----

enum { image_width = 64, image_height = 48 };

void* rendering_object(void);
// The effector library the host has installed: its rendering runs it where the chain names it.
void rendering_install_effector(create_interface_fn create, int plugin_id, int setting_channel);
int rendering_chain_at(int position);
int rendering_renders(void);
int rendering_chain_runs(void);
// References plug-ins still hold to the rendering options and the image window (each one printed).
int rendering_held_references(void);
pixel_rgba rendered_pixel(int x, int y);
float rendered_z(int x, int y);
// The image window, host side.
bool image_window_present(void);
pixel_rgba image_window_pixel(int x, int y);
float image_window_z(int x, int y);
void image_window_fill(pixel_rgba pixel, float z);
void rendering_free(void);

// ---- the plug-in window's services and its controls (window_services.c) ----

enum control_kind { control_button,
                    control_popup,
                    control_static_text };

void* services_object(void);
int services_created(void);
int services_registered(void);
// The id of the nth control (from 0) of a kind with a caption (null: any); 0 when there is none.
int services_find(enum control_kind kind, const char* caption, int nth);
int services_id_at(int index); // in creation order; 0 past the end
control_object* services_control(int id);
int services_control_plugin_id(int id);
const char* services_items(int id);
void services_set_value(int id, int value);
void services_set_menu_choice(int id, int choice);
void services_free(void);

// ---- calls into a plug-in's slots as an MSVC-built host makes them (host_call.c) ----

// A slot without arguments, and the window's startup; on 32-bit Windows with the stack 4 bytes
// past a 16-byte boundary at the call.
void call_void_slot(void* object, int slot);
int call_startup_slot(void* window, int slot, int reserved, void* scene, int reserved_2);

// ---- libraries and the host's folder (modules.c) ----

void* module_load(const char* path);
void* module_symbol(void* module, const char* name);
bool module_free(void* module);
// The folder of the running program, with its final separator.
bool program_folder(char* out, size_t size);
bool folder_exists(const char* path);

#endif
