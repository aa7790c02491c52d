// An effector plug-in library written in C: it inverts the channel of the image window that its
// settings stream names (red without one), and cooperates with the controller, leaving the image
// alone in a rendering the controller makes itself.
#include <stdlib.h>

#include "c_abi.h"

// Inverts one colour channel of the host's image, working only through slot numbers and exported
// entry points. create_interface hands out an object with one reference and keeps the host's
// address in it; begin then fixes the channel and the leave_image flag for the run, and apply acts
// on both. The file-wide with_effector flag carries the controller's word from
// set_with_effector_TOLVEX to the next begin, which uses it up.
#define C_EFFECTOR_ID 0x43000001
#define C_EFFECTOR_NAME "C channel invert"
#define HOST_INTERFACE_VERSION 25

typedef struct {
    slot_fn const* table;
    int32_t refs;
    void* host;
    int channel;      // 0 red, 1 green, 2 blue
    bool leave_image; // this run is inside the controller's own rendering
} c_effector;

// The controller's word for the next run (set_with_effector_TOLVEX): false leaves it alone.
static bool with_effector = true;

static int32_t MEMBER effector_query(c_effector* self, const interface_id* iid, void** out) {
    (void)self;
    (void)iid;
    if (out) *out = NULL;
    return NO_INTERFACE;
}

static int32_t MEMBER effector_add_ref(c_effector* self) { return ++self->refs; }

static int32_t MEMBER effector_release(c_effector* self) {
    // The new count is copied to a local because self may already be freed when it is returned.
    const int32_t left = --self->refs;
    if (left == 0) SLOT_AT(destroy_fn, self, slot_destroy)(self, DESTROY_FREE);
    return left;
}

static void* MEMBER effector_destroy(c_effector* self, unsigned flags) {
    if (flags & DESTROY_FREE) free(self);
    return self;
}

static bool MEMBER effector_is_valid(c_effector* self) {
    (void)self;
    return true;
}

static int MEMBER effector_get_plugin_id(c_effector* self) {
    (void)self;
    return C_EFFECTOR_ID;
}

static int MEMBER effector_get_version(c_effector* self) {
    (void)self;
    return 1;
}

// The settings stream holds one int, the channel.
static void MEMBER effector_begin(c_effector* self, void* render_object, void* settings) {
    (void)render_object;
    // The flag is read and set back to true before the early return for missing settings, so one
    // false from the controller covers one run even when no stream is given.
    self->leave_image = !with_effector;
    with_effector = true;
    self->channel = 0;
    if (!settings) return;
    // Rewinding first makes the read independent of where an earlier reader left the stream. A
    // stored 1 selects green; a value outside 0 to 2, such as 3 or -1, leaves red.
    SLOT_AT(void_fn, settings, slot_rewind)(settings);
    const int channel = SLOT_AT(int_fn, settings, slot_read_int)(settings);
    if (channel >= 0 && channel <= 2) self->channel = channel;
}

static bool MEMBER effector_ask_settings(c_effector* self, void* settings) {
    (void)self;
    (void)settings;
    return false;
}

static void release(void* object) {
    if (object) SLOT_AT(count_fn, object, slot_release)(object);
}

// The image window's pixels, the channel inverted, through the host's image interface.
static void MEMBER effector_apply(c_effector* self) {
    if (self->leave_image) return;
    // The three objects fetched from here on are released at the end, innermost first. release
    // skips null, so a missing rendering or image still lets go of what was obtained.
    void* scene = SLOT_AT(object_fn, self->host, slot_get_scene_interface)(self->host);
    if (!scene) return;
    void* rendering = SLOT_AT(object_fn, scene, slot_get_rendering_interface)(scene);
    void* image = rendering ? SLOT_AT(object_fn, rendering, slot_get_image_interface)(rendering) : NULL;
    if (image) {
        int width = 0, height = 0;
        SLOT_AT(size_fn, image, slot_image_get_size)(image, &width, &height);
        // The factors are widened to size_t before they are multiplied, so the product is not
        // computed in int. A size of zero or less, or a failed allocation, leaves the image as it
        // is.
        pixel_rgba* pixels = width > 0 && height > 0 ? malloc((size_t)width * (size_t)height * sizeof *pixels) : NULL;
        if (pixels) {
            // Right and bottom are excluded, so width and height themselves cover the whole image:
            // 64 by 48 gives {0, 0, 64, 48} and 3072 pixels.
            const pixel_rect all = {0, 0, width, height};
            SLOT_AT(block_fn, image, slot_get_pixel_block)(image, &all, pixels);
            for (size_t i = 0; i < (size_t)width * (size_t)height; ++i) {
                // Inverting maps 0 to 255 and 200 to 55. Doing it twice gives the first value
                // back, so a second run over the same image undoes the first. Alpha is left alone.
                uint8_t* channel = self->channel == 0 ? &pixels[i].r : self->channel == 1 ? &pixels[i].g
                                                                                          : &pixels[i].b;
                *channel = (uint8_t)(255 - *channel);
            }
            SLOT_AT(const_block_fn, image, slot_set_pixel_block)(image, &all, pixels);
            free(pixels);
        }
    }
    release(image);
    release(rendering);
    release(scene);
}

static int MEMBER effector_finish(c_effector* self) {
    (void)self;
    return 0;
}

static void MEMBER effector_frame_begin(c_effector* self) { (void)self; }

static bool MEMBER effector_is_available(c_effector* self) {
    (void)self;
    return true;
}

static void MEMBER effector_frame_ready(c_effector* self) { (void)self; }

// The position in this table is the contract: the host calls by slot number, so begin must stay at
// 7, apply at 9 and frame_ready at 13.
static const slot_fn effector_table[] = {
    SLOT(effector_query),
    SLOT(effector_add_ref),
    SLOT(effector_release),
    SLOT(effector_destroy),
    SLOT(effector_is_valid),
    SLOT(effector_get_plugin_id),
    SLOT(effector_get_version),
    SLOT(effector_begin),
    SLOT(effector_ask_settings),
    SLOT(effector_apply),
    SLOT(effector_finish),
    SLOT(effector_frame_begin),
    SLOT(effector_is_available),
    SLOT(effector_frame_ready),
};
_Static_assert(TABLE_SIZE(effector_table) == effector_slots, "the effector's fourteen slots");

EXPORT int ENTRY get_interface_version(void* reserved) {
    (void)reserved;
    return HOST_INTERFACE_VERSION;
}

EXPORT int ENTRY has_interface(const interface_id* iid, void* host) {
    (void)host;
    return same_iid(iid, &effector_iid) ? 1 : 0;
}

EXPORT const char* ENTRY get_name(const interface_id* iid, int index, void* host, void* reserved) {
    (void)host;
    (void)reserved;
    return same_iid(iid, &effector_iid) && index == 0 ? C_EFFECTOR_NAME : "";
}

EXPORT int ENTRY get_id(const interface_id* iid, int index, void* reserved) {
    (void)reserved;
    return same_iid(iid, &effector_iid) && index == 0 ? C_EFFECTOR_ID : 0;
}

// The host takes the component's first reference.
EXPORT void* ENTRY create_interface(const interface_id* iid, int index, void** out, void* host, void* reserved) {
    (void)reserved;
    // Null tells the caller that nothing was made; out is not written then.
    if (!same_iid(iid, &effector_iid) || index != 0 || !host) return NULL;
    c_effector* made = calloc(1, sizeof *made);
    if (!made) return NULL;
    made->table = effector_table;
    made->refs = 1;
    made->host = host;
    if (out) *out = made;
    return made;
}

EXPORT bool ENTRY is_resident(const interface_id* iid, int index, void* reserved) {
    (void)iid;
    (void)index;
    (void)reserved;
    return false;
}

EXPORT int ENTRY get_text_encoding(void* host, void* reserved) {
    (void)host;
    (void)reserved;
    return 0;
}

EXPORT bool ENTRY get_response_to_TOLVEX(const interface_id* iid, int index, void* reserved) {
    (void)iid;
    (void)index;
    (void)reserved;
    return true;
}

EXPORT int ENTRY set_current_frame_TOLVEX(int frame, int reserved) {
    (void)reserved;
    return frame;
}

// Only the low byte of the flag counts.
EXPORT bool ENTRY set_with_effector_TOLVEX(int flag, int reserved) {
    (void)reserved;
    // So 0x100 counts as false and 0x101 as true.
    with_effector = (flag & 0xFF) != 0;
    return with_effector;
}
