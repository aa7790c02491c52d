// The scene and the objects reached through it: attribute streams, the effector stream store, the
// animation settings, the camera and progress dialogs.
#include <stdlib.h>
#include <string.h>

#include "host.h"

// ---- streams ----

static int reads_past_end;

// Counts failed reads over all streams together. Only take raises the count and nothing here
// resets it, so compare it before and after a step to blame that step.
int stream_reads_past_end(void) { return reads_past_end; }

// Moves the position and leaves content and size alone. The next read starts at the first byte,
// while the next write cuts the stream off behind itself.
static void MEMBER stream_go_to_start(host_stream* self) { self->position = 0; }

// Reading past the end is a host error.
static bool take(host_stream* self, void* out, size_t n) {
    // A read that ends exactly at the end is allowed. With size 8, an int read at position 4
    // passes (4 + 4 = 8), and another at position 8 fails (12 > 8).
    if (self->position + n > self->size) {
        ++reads_past_end;
        host_error("stream 0x%08X: read of %u bytes at %u, past its end at %u", (unsigned)self->plugin_id,
                   (unsigned)n, (unsigned)self->position, (unsigned)self->size);
        // The output is zeroed so that the getters return 0 after a failed read. The position
        // stays put, so with 2 bytes left a failed int read can still be followed by a successful
        // byte read.
        memset(out, 0, n);
        return false;
    }
    memcpy(out, self->bytes + self->position, n);
    self->position += n;
    return true;
}

// A write after rewind replaces the content from there on: the stream ends after it.
static void put(host_stream* self, const void* in, size_t n) {
    // The end of this write becomes both the new position and the new size, which keeps position
    // <= size after each write.
    const size_t end = self->position + n;
    if (end > self->capacity) {
        // Capacity starts at 256 and doubles until the write fits. An int written at position 254
        // ends at 258, so a 256-byte buffer grows to 512.
        size_t capacity = self->capacity ? self->capacity : 256;
        while (capacity < end) capacity *= 2;
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // allocated, and the stream must go on owning it. For a new stream bytes is null, and
        // realloc then acts as malloc.
        uint8_t* grown = realloc(self->bytes, capacity);
        if (!grown) {
            // Without memory the write is dropped whole: content, position and size stay as they
            // were.
            host_error("stream 0x%08X: no memory for %u bytes", (unsigned)self->plugin_id, (unsigned)end);
            return;
        }
        self->bytes = grown;
        self->capacity = capacity;
    }
    memcpy(self->bytes + self->position, in, n);
    self->position = end;
    // The size is set to the end even when that shrinks the stream. After three ints (size 12), a
    // rewind and one more int leave size 4, and the other two ints can no longer be read.
    self->size = end;
}

// Values are raw bytes in the machine's own order, with no type or length stored. A reader must
// therefore repeat the writer's sequence of ints, bytes and floats exactly.
static int32_t MEMBER stream_get_int(host_stream* self) {
    int32_t value = 0;
    take(self, &value, sizeof value);
    return value;
}

static void MEMBER stream_put_int(host_stream* self, int32_t value) { put(self, &value, sizeof value); }

static uint8_t MEMBER stream_get_byte(host_stream* self) {
    uint8_t value = 0;
    take(self, &value, sizeof value);
    return value;
}

static void MEMBER stream_put_byte(host_stream* self, uint8_t value) { put(self, &value, sizeof value); }

static float MEMBER stream_get_float(host_stream* self) {
    float value = 0;
    take(self, &value, sizeof value);
    return value;
}

static void MEMBER stream_put_float(host_stream* self, float value) { put(self, &value, sizeof value); }

// Entries are found by position, so their order is part of the interface. The assertion below
// compares the number of slots and would not notice two swapped entries.
static const slot_fn stream_table[] = {
    BASE_SLOTS,
    SERVICE_SLOTS,
    SLOT(stream_go_to_start),
    SLOT(stream_get_int),
    SLOT(stream_put_int),
    SLOT(stream_get_byte),
    SLOT(stream_put_byte),
    SLOT(stream_get_float),
    SLOT(stream_put_float),
};
_Static_assert(TABLE_SIZE(stream_table) == stream_slots, "the stream's slots");

// The zeroed fields describe a valid empty stream, which put can grow from nothing. Returns null
// when memory runs out.
host_stream* stream_new(int plugin_id) {
    host_stream* stream = calloc(1, sizeof *stream);
    if (!stream) return NULL;
    object_init_kept(&stream->base, stream_table, "stream");
    stream->plugin_id = plugin_id;
    return stream;
}

// Frees the stream whatever its reference count, so no holder may use it afterwards. Null is
// accepted.
void stream_free(host_stream* stream) {
    if (!stream) return;
    free(stream->bytes);
    free(stream);
}

// Streams by plug-in id, kept by the host.
enum { stream_list_capacity = 32 };
// The first count entries are non-null and have distinct ids, because find_or_add is what fills
// the list. The streams are allocated one by one, so their addresses hold while the list grows.
typedef struct {
    host_stream* streams[stream_list_capacity];
    int count;
} stream_list;

// The result is borrowed: no reference is added. Paths that give a stream to a plug-in pass it
// through handed.
static host_stream* find_stream(stream_list* list, int plugin_id) {
    for (int i = 0; i < list->count; ++i)
        if (list->streams[i]->plugin_id == plugin_id) return list->streams[i];
    return NULL;
}

// An existing stream comes back even when the list is full. A new id gets null once 32 streams are
// stored, or when memory runs out.
static host_stream* find_or_add(stream_list* list, int plugin_id) {
    host_stream* stream = find_stream(list, plugin_id);
    if (stream || list->count == stream_list_capacity) return stream;
    stream = stream_new(plugin_id);
    // A failed allocation is not recorded, since find_stream and free_list dereference entries
    // without a null check.
    if (stream) list->streams[list->count++] = stream;
    return stream;
}

// One reference for the caller, or null.
static void* handed(host_stream* stream) {
    if (!stream) return NULL;
    object_add_ref(&stream->base);
    return stream;
}

// Resetting the count drops the freed pointers from view and leaves an empty list that can be
// filled again.
static void free_list(stream_list* list) {
    for (int i = 0; i < list->count; ++i) stream_free(list->streams[i]);
    list->count = 0;
}

// ---- the effector stream store ----

static stream_list store_streams;

// A lookup that creates nothing: null when the id has no stream. The stream is handed over at the
// position its last user left, not rewound.
static void* MEMBER store_find_effector_stream(void* self, int plugin_id) {
    (void)self;
    return handed(find_stream(&store_streams, plugin_id));
}

// The first id alone selects the stream, so calls that differ in the other two share one. An
// existing stream keeps its content and position.
static void* MEMBER store_create_effector_stream(void* self, int plugin_id, int plugin_id_2, int plugin_id_3) {
    (void)self;
    (void)plugin_id_2;
    (void)plugin_id_3;
    return handed(find_or_add(&store_streams, plugin_id));
}

static const slot_fn store_table[] = {BASE_SLOTS, SLOT(store_find_effector_stream), SLOT(store_create_effector_stream)};
// The base slots take 5 places, and the two functions here make 7.
_Static_assert(TABLE_SIZE(store_table) == 7, "the store's slots");
static host_object store;

// ---- animation settings ----

static struct {
    // The initial values are given by position, so a field added or moved here needs the same
    // change in the list below. Start 0 and end 29 span the scene's initial 30 frames.
    int rows, leading_frames, trailing_frames, start_frame, end_frame, unlabelled_setting;
    float step;
    int frame_rate;
    bool object, time_code, drop_frame, auto_scaling;
} animation = {7, 0, 0, 0, 29, 1, 1.5f, 24, false, false, false, true};

// The host's program and the plug-in share this one value: what is set here is what the plug-in's
// get_frame_rate returns.
void scene_set_frame_rate(int frame_rate) { animation.frame_rate = frame_rate; }
int scene_frame_rate(void) { return animation.frame_rate; }
int scene_rows(void) { return animation.rows; }
float scene_step(void) { return animation.step; }

// Makes the getter and setter pair for one field. The setters store values unchecked and leave the
// scene's modified flag alone.
#define ANIMATION_FIELD(type, name)                         \
    static type MEMBER get_##name(void* self) {             \
        (void)self;                                         \
        return animation.name;                              \
    }                                                       \
    static void MEMBER set_##name(void* self, type value) { \
        (void)self;                                         \
        animation.name = value;                             \
    }
ANIMATION_FIELD(int, rows)
ANIMATION_FIELD(int, leading_frames)
ANIMATION_FIELD(int, trailing_frames)
ANIMATION_FIELD(int, start_frame)
ANIMATION_FIELD(int, end_frame)
ANIMATION_FIELD(int, unlabelled_setting)
ANIMATION_FIELD(float, step)
ANIMATION_FIELD(int, frame_rate)
ANIMATION_FIELD(bool, object)
ANIMATION_FIELD(bool, time_code)
ANIMATION_FIELD(bool, drop_frame)
ANIMATION_FIELD(bool, auto_scaling)
#undef ANIMATION_FIELD

#define GETTER_SETTER(name) SLOT(get_##name), SLOT(set_##name)
static const slot_fn animation_table[] = {
    BASE_SLOTS,
    GETTER_SETTER(rows),
    GETTER_SETTER(leading_frames),
    GETTER_SETTER(trailing_frames),
    GETTER_SETTER(start_frame),
    GETTER_SETTER(end_frame),
    GETTER_SETTER(unlabelled_setting),
    GETTER_SETTER(step),
    GETTER_SETTER(frame_rate),
    GETTER_SETTER(object),
    GETTER_SETTER(time_code),
    GETTER_SETTER(drop_frame),
    GETTER_SETTER(auto_scaling),
};
#undef GETTER_SETTER
// 5 base slots and a getter and setter for each of 12 fields: 5 + 24 = 29.
_Static_assert(TABLE_SIZE(animation_table) == 29, "the animation settings' slots");
static host_object animation_settings;

// ---- the camera: its record file is a line of text and the 16 values ----

static float camera_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -1.25f, 8, 1};

static void MEMBER camera_save(void* self, const char* path) {
    (void)self;
    // A null path takes the same error path as a file that cannot be opened.
    FILE* file = path ? fopen(path, "wb") : NULL;
    if (!file) {
        host_error("cannot write the camera record %s", path ? path : "(null)");
        return;
    }
    fprintf(file, "c_host camera\n");
    // Four values to a line: the newline follows indexes 3, 7, 11 and 15. %g keeps six significant
    // digits, so -1.25 returns exactly but a longer fraction returns rounded.
    for (int i = 0; i < 16; ++i) fprintf(file, "%g%c", camera_matrix[i], i % 4 == 3 ? '\n' : ' ');
    // Output is buffered, so a failed write may show up only when fclose flushes it.
    const bool written = fclose(file) == 0;
    if (!written) host_error("cannot write the camera record %s", path);
}

static void MEMBER camera_load(void* self, const char* path) {
    (void)self;
    FILE* file = path ? fopen(path, "rb") : NULL;
    // Values are collected here first, so a short or damaged file leaves the current camera
    // unchanged.
    float read[16];
    int n = 0;
    // The format has no conversions, so fscanf returns 0 for a mismatched header too, and EOF for
    // an empty file. Header text left unread normally stops the number loop at once.
    if (file && fscanf(file, "c_host camera") == 0)
        while (n < 16 && fscanf(file, "%f", &read[n]) == 1) ++n;
    if (file) fclose(file);
    // One test covers a null path, a missing file and too few numbers, as n is below 16 in each
    // case.
    if (n != 16) {
        host_error("cannot read the camera record %s", path ? path : "(null)");
        return;
    }
    memcpy(camera_matrix, read, sizeof read);
}

static const slot_fn camera_table[] = {BASE_SLOTS, SLOT(camera_save), SLOT(camera_load)};
_Static_assert(TABLE_SIZE(camera_table) == 7, "the camera's slots");
static host_object camera;

// ---- progress dialogs ----

static int progress_dialogs;

// Counts dialogs created so far; releasing one does not lower it.
int scene_progress_dialogs(void) { return progress_dialogs; }

static void MEMBER progress_set_range(void* self, int minimum, int maximum) {
    (void)self;
    printf("  host progress: 0 of %d..%d\n", minimum, maximum);
}

static void MEMBER progress_set_position(void* self, int position) {
    (void)self;
    printf("  host progress: at %d\n", position);
}

static const slot_fn progress_table[] = {BASE_SLOTS, SLOT(progress_set_range), SLOT(progress_set_position)};
_Static_assert(TABLE_SIZE(progress_table) == 7, "the progress dialog's slots");

// ---- the scene ----

enum { frame_count = 30 };
// Kept apart from store_streams, so one plug-in id can have a stream in each list with different
// content.
static stream_list attribute_streams;
static bool modified;
static int frames = frame_count;
static float scene_frame;

int scene_frame_count(void) { return frames; }

// For the host's program: a borrowed pointer with no reference added, or null when the id has no
// stream.
host_stream* scene_stream(int plugin_id) { return find_stream(&attribute_streams, plugin_id); }

static void MEMBER scene_get_scene_name(void* self, char* buffer, int size) {
    (void)self;
    if (!buffer || size <= 0) {
        host_error("get_scene_name: no buffer");
        return;
    }
    // strncpy adds no terminator when it cuts the text, hence the explicit one below. A size of 7
    // gives "c_host" and the terminator; a size of 1 gives an empty string.
    strncpy(buffer, "c_host scene", (size_t)size - 1);
    buffer[size - 1] = '\0';
}

static bool MEMBER scene_is_scene_available(void* self) {
    (void)self;
    return true;
}

static bool MEMBER scene_get_modified(void* self) {
    (void)self;
    return modified;
}

static void MEMBER scene_set_modified(void* self, bool value) {
    (void)self;
    modified = value;
}

static void* MEMBER scene_get_attribute_stream(void* self, int plugin_id) {
    (void)self;
    return handed(find_stream(&attribute_streams, plugin_id));
}

static void* MEMBER scene_create_attribute_stream(void* self, int plugin_id) {
    (void)self;
    // Marks the scene modified on each call, even if the stream exists already or cannot be made.
    // The plain lookup above leaves the flag alone.
    modified = true;
    return handed(find_or_add(&attribute_streams, plugin_id));
}

// These objects are static and start zeroed, so a null table means not yet requested. The first
// request initialises the object, and each request adds one reference for the caller.
static void* kept_handed(host_object* object, slot_fn const* table, const char* kind) {
    if (!object->table) object_init_kept(object, table, kind);
    object_add_ref(object);
    return object;
}

static void* MEMBER scene_get_rendering_interface(void* self) {
    (void)self;
    void* rendering = rendering_object();
    object_add_ref(rendering);
    return rendering;
}

static void* MEMBER scene_get_animation_settings(void* self) {
    (void)self;
    return kept_handed(&animation_settings, animation_table, "animation settings");
}

static int MEMBER scene_get_frame_count(void* self) {
    (void)self;
    return frames;
}

static void MEMBER scene_set_frame_count(void* self, int count, bool auto_scaling) {
    (void)self;
    (void)auto_scaling;
    // A scene has at least one frame. A rejected count changes neither the frames nor the modified
    // flag.
    if (count < 1) {
        host_error("set_frame_count: %d frames", count);
        return;
    }
    frames = count;
    modified = true;
}

static void* MEMBER scene_get_camera(void* self) {
    (void)self;
    return kept_handed(&camera, camera_table, "camera");
}

static void MEMBER scene_get_camera_matrix(void* self, float matrix[16]) {
    (void)self;
    // The parameter is really a pointer, so the size must be taken from camera_matrix to copy all
    // 16 floats.
    if (matrix) memcpy(matrix, camera_matrix, sizeof camera_matrix);
}

static void MEMBER scene_set_scene_frame(void* self, float frame) {
    (void)self;
    scene_frame = frame;
}

static void MEMBER scene_update_views(void* self) { (void)self; }

static void* MEMBER scene_create_progress_dialog(void* self, const char* title) {
    (void)self;
    printf("  host progress dialog: %s\n", title ? title : "");
    ++progress_dialogs;
    // Each call makes a separate object, unlike the kept ones, and scene_held_references does not
    // count it.
    return object_make(sizeof(host_object), progress_table, "progress dialog", NULL);
}

// Nothing is active: the scene has no shapes.
static void* MEMBER scene_get_active_shape(void* self) {
    (void)self;
    return NULL;
}

static void* MEMBER scene_get_effector_stream_store(void* self) {
    (void)self;
    return kept_handed(&store, store_table, "effector stream store");
}

static const slot_fn scene_table[] = {
    BASE_SLOTS,
    SERVICE_SLOTS,
    SLOT(scene_get_scene_name),
    SLOT(scene_is_scene_available),
    SLOT(scene_get_modified),
    SLOT(scene_set_modified),
    SLOT(scene_get_attribute_stream),
    SLOT(scene_create_attribute_stream),
    SLOT(scene_get_rendering_interface),
    SLOT(scene_get_animation_settings),
    SLOT(scene_get_frame_count),
    SLOT(scene_set_frame_count),
    SLOT(scene_get_camera),
    SLOT(scene_get_camera_matrix),
    SLOT(scene_set_scene_frame),
    SLOT(scene_update_views),
    SLOT(scene_create_progress_dialog),
    SLOT(scene_get_active_shape),
    SLOT(scene_get_effector_stream_store),
};
_Static_assert(TABLE_SIZE(scene_table) == scene_slots, "the scene's slots");

static host_object scene;

// Adds no reference, unlike kept_handed: the caller borrows the scene.
void* scene_object(void) {
    if (!scene.table) object_init_kept(&scene, scene_table, "scene");
    return &scene;
}

// References plug-ins still hold to the scene and what it keeps, each holder named.
int scene_held_references(void) {
    // Room for the four fixed objects and two full stream lists: 4 + 2 * 32 = 68.
    host_object* kept[4 + 2 * stream_list_capacity] = {&scene, &animation_settings, &camera, &store};
    int n = 4;
    for (int i = 0; i < attribute_streams.count; ++i) kept[n++] = &attribute_streams.streams[i]->base;
    for (int i = 0; i < store_streams.count; ++i) kept[n++] = &store_streams.streams[i]->base;
    int held = 0;
    for (int i = 0; i < n; ++i) {
        // A null table marks an object that was never requested, and a count of 1 is the host's
        // own reference. A count of 3 is therefore reported as 2 still held.
        if (!kept[i]->table || kept[i]->refs == 1) continue;
        printf("  host: the %s is still referenced %d times\n", kept[i]->kind, (int)kept[i]->refs - 1);
        held += kept[i]->refs - 1;
    }
    return held;
}

// Call scene_held_references before this: the counts live in the streams, and once freed they can
// no longer be reported.
void scene_free(void) {
    free_list(&attribute_streams);
    free_list(&store_streams);
}
