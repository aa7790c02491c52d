// The rendering options, the image window (and copies of it) and the host's renderer, which runs
// the effectors of the rendering options' chain around each frame as the host application does.
#include <stdlib.h>
#include <string.h>

#include "host.h"

// ---- images ----

typedef struct {
    // Must stay first: the base slots and end_image treat a pointer to the image as a pointer to
    // its host_object.
    host_object base;
    // While present is false every access to the blocks is refused, whatever the other two flags
    // say.
    bool present, has_z, has_real_color;
    int width, height;
    // Rows from the top without padding: pixel (x, y) is at y * width + x, in z too.
    pixel_rgba* pixels;
    float* z;
    float* real_color; // three values a pixel
} image;

// Sets the pointers to null so that a second call does no harm. The flags and the size stay as
// they were, so callers set present themselves.
static void free_buffers(image* im) {
    free(im->pixels);
    free(im->z);
    free(im->real_color);
    im->pixels = NULL;
    im->z = NULL;
    im->real_color = NULL;
}

// A rectangle outside the image (or of an image that is not there) is a host error.
static bool inside(const image* im, const pixel_rect* r, const void* block) {
    if (!im->present) {
        host_error("the image window has no image");
        return false;
    }
    // Right and bottom are exclusive: (0, 0, 64, 48) is the whole of a 64 x 48 image. Equal edges
    // make an empty rectangle, which is allowed.
    if (!r || r->left < 0 || r->top < 0 || r->right > im->width || r->bottom > im->height || r->left > r->right ||
        r->top > r->bottom) {
        if (r)
            host_error("rectangle (%d, %d, %d, %d) outside the image of %d x %d", r->left, r->top, r->right, r->bottom,
                       im->width, im->height);
        else
            host_error("no rectangle");
        return false;
    }
    // An empty rectangle may come without a block, since nothing is copied for it.
    if (!block && r->right > r->left && r->bottom > r->top) {
        host_error("no block");
        return false;
    }
    return true;
}

// Copies between an image buffer of `element` bytes a pixel and a block of the rectangle.
static void copy_block(void* buffer, int width, const pixel_rect* r, void* block, size_t element, bool into_image) {
    // The block holds the rectangle's rows close together. For (2, 1, 5, 3) in an image 64 wide
    // with 4-byte pixels a row is 12 bytes: row 1 is at byte (64 + 2) * 4 = 264 of the image and 0
    // of the block, row 2 at 520 and 12.
    const size_t row = (size_t)(r->right - r->left) * element;
    for (int y = r->top; y < r->bottom; ++y) {
        uint8_t* at = (uint8_t*)buffer + ((size_t)y * (size_t)width + (size_t)r->left) * element;
        uint8_t* in_block = (uint8_t*)block + (size_t)(y - r->top) * row;
        if (into_image)
            memcpy(at, in_block, row);
        else
            memcpy(in_block, at, row);
    }
}

static bool MEMBER image_has_image(image* self) { return self->present; }

// Either pointer may be null when the caller wants just one of the two values.
static void MEMBER image_get_size_slot(image* self, int* width, int* height) {
    if (width) *width = self->width;
    if (height) *height = self->height;
}

static void MEMBER image_get_pixels(image* self, const pixel_rect* rect, pixel_rgba* block) {
    if (inside(self, rect, block)) copy_block(self->pixels, self->width, rect, block, sizeof *block, false);
}

static void MEMBER image_set_pixels(image* self, const pixel_rect* rect, const pixel_rgba* block) {
    // The cast drops const for the shared copy routine; with into_image true it just reads the
    // block.
    if (inside(self, rect, block)) copy_block(self->pixels, self->width, rect, (void*)block, sizeof *block, true);
}

static bool MEMBER image_has_z_values(image* self) { return self->present && self->has_z; }

// The rectangle is checked first, so an absent image is reported as such and a call reports one
// error at most.
static bool z_inside(image* self, const pixel_rect* rect, const void* block) {
    if (!inside(self, rect, block)) return false;
    if (self->has_z) return true;
    host_error("the image has no Z values");
    return false;
}

static void MEMBER image_get_z_block(image* self, const pixel_rect* rect, float* block) {
    if (z_inside(self, rect, block)) copy_block(self->z, self->width, rect, block, sizeof *block, false);
}

static void MEMBER image_set_z_block(image* self, const pixel_rect* rect, const float* block) {
    if (z_inside(self, rect, block)) copy_block(self->z, self->width, rect, (void*)block, sizeof *block, true);
}

static bool MEMBER image_has_real_color(image* self) { return self->present && self->has_real_color; }

static bool real_color_inside(image* self, const pixel_rect* rect, const void* block) {
    if (!inside(self, rect, block)) return false;
    if (self->has_real_color) return true;
    host_error("the image has no real colour");
    return false;
}

static void MEMBER image_get_real_color_block(image* self, const pixel_rect* rect, float* block) {
    // A pixel is three floats here, so the element is 12 bytes and copy_block still counts in
    // whole pixels.
    if (real_color_inside(self, rect, block))
        copy_block(self->real_color, self->width, rect, block, 3 * sizeof *block, false);
}

static void MEMBER image_set_real_color_block(image* self, const pixel_rect* rect, const float* block) {
    if (real_color_inside(self, rect, block))
        copy_block(self->real_color, self->width, rect, (void*)block, 3 * sizeof *block, true);
}

// Frees what the image points to; the image's own memory goes afterwards, with the counted object.
static void end_image(host_object* object) { free_buffers((image*)object); }

// Declared ahead because image_table names it, while its body needs the table for the copies it
// makes.
static void* MEMBER image_duplicate(image* self, int bits_per_pixel);

// A 32-bit bitmap, bottom row first, blue-green-red-alpha.
static bool write_bitmap(const char* path, const image* im) {
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    // Rows of 4-byte pixels need no padding in a bitmap. 64 x 48 gives 12288 bytes of pixels and a
    // file of 12342.
    const uint32_t pixel_bytes = (uint32_t)im->width * (uint32_t)im->height * 4u;
    uint8_t header[54] = {'B', 'M'};
    // The file size, a reserved 0, the offset of the pixels (14 + 40 bytes of headers), the second
    // header's size, then width and height. A positive height means that the bottom row comes
    // first.
    const uint32_t fields[] = {54u + pixel_bytes, 0, 54, 40, (uint32_t)im->width, (uint32_t)im->height};
    // Copied byte by byte because offsets such as 2 and 6 are not aligned for a 32-bit store.
    memcpy(header + 2, &fields[0], 4);
    memcpy(header + 6, &fields[1], 4);
    memcpy(header + 10, &fields[2], 4);
    memcpy(header + 14, &fields[3], 4);
    memcpy(header + 18, &fields[4], 4);
    memcpy(header + 22, &fields[5], 4);
    header[26] = 1;  // planes
    header[28] = 32; // bits per pixel
    memcpy(header + 34, &pixel_bytes, 4);
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    // The first failed write ends both loops through ok.
    for (int y = im->height - 1; ok && y >= 0; --y)
        for (int x = 0; x < im->width && ok; ++x) {
            const pixel_rgba p = im->pixels[(size_t)y * (size_t)im->width + (size_t)x];
            const uint8_t bgra[4] = {p.b, p.g, p.r, p.a};
            ok = fwrite(bgra, 1, 4, file) == 4;
        }
    // fclose stands first so that the file is closed even after a failed write; it also reports
    // data that could not be flushed.
    return fclose(file) == 0 && ok;
}

static void MEMBER image_save(image* self, const char* path) {
    if (!self->present) {
        host_error("the image window has no image");
        return;
    }
    if (!path || !*path) {
        host_error("save_image: no path");
        return;
    }
    if (!write_bitmap(path, self)) host_error("cannot write the image %s", path);
}

// Callers reach these by index, so the order is the interface. Copies and the image window share
// the table.
static const slot_fn image_table[] = {
    BASE_SLOTS,
    SLOT(image_has_image),
    SLOT(image_get_size_slot),
    SLOT(image_get_pixels),
    SLOT(image_set_pixels),
    SLOT(image_has_z_values),
    SLOT(image_get_z_block),
    SLOT(image_set_z_block),
    SLOT(image_has_real_color),
    SLOT(image_get_real_color_block),
    SLOT(image_set_real_color_block),
    SLOT(image_duplicate),
    SLOT(image_save),
};
// Catches a slot left out or added, but not two that changed places.
_Static_assert(TABLE_SIZE(image_table) == image_slots, "the image's slots");

// A copy of the pixels only, one reference for the caller.
static void* MEMBER image_duplicate(image* self, int bits_per_pixel) {
    // Both depths are stored as 32-bit pixels; 24 differs in that every alpha becomes 255.
    if (bits_per_pixel != 24 && bits_per_pixel != 32) {
        host_error("duplicate_image: %d bits per pixel", bits_per_pixel);
        return NULL;
    }
    if (!self->present) {
        host_error("the image window has no image");
        return NULL;
    }
    image* copy = object_make(sizeof(image), image_table, "image copy", end_image);
    const size_t n = (size_t)self->width * (size_t)self->height;
    if (copy) copy->pixels = malloc(n * sizeof *copy->pixels);
    if (!copy || !copy->pixels) {
        // The copy's one reference is given back before the error, because host_error does not
        // return where it throws.
        if (copy) SLOT_AT(count_fn, copy, slot_release)(copy);
        host_error("duplicate_image: no memory");
        return NULL;
    }
    copy->present = true;
    copy->width = self->width;
    copy->height = self->height;
    memcpy(copy->pixels, self->pixels, n * sizeof *copy->pixels);
    if (bits_per_pixel == 24)
        for (size_t i = 0; i < n; ++i) copy->pixels[i].a = 255;
    return copy;
}

// Static, so it starts without an image and its address stays the same while its buffers are
// replaced at each frame.
static image window;

pixel_rgba rendered_pixel(int x, int y) {
    // Pixel (10, 20) is 40, 100, 70. At 64 x 48 no channel passes 252; in larger images the values
    // wrap at 256, so red is 0 again at x = 64.
    const pixel_rgba p = {(uint8_t)(x * 4), (uint8_t)(y * 5), (uint8_t)(x + 3 * y), 255};
    return p;
}

// Pixel (10, 20) has the depth 1 + 10 + 10 = 21.
float rendered_z(int x, int y) { return 1.0f + (float)x + 0.5f * (float)y; }

bool image_window_present(void) { return window.present; }

// The position is not checked: the image must be present and hold (x, y). The same goes for
// image_window_z, which needs Z values as well.
pixel_rgba image_window_pixel(int x, int y) { return window.pixels[(size_t)y * (size_t)window.width + (size_t)x]; }

float image_window_z(int x, int y) { return window.z[(size_t)y * (size_t)window.width + (size_t)x]; }

void image_window_fill(pixel_rgba pixel, float z) {
    const size_t n = (size_t)window.width * (size_t)window.height;
    // The buffer is tested in the loop's condition, so a window without pixels or without Z is
    // left alone. Real colour is not changed.
    for (size_t i = 0; i < n && window.pixels; ++i) window.pixels[i] = pixel;
    for (size_t i = 0; i < n && window.z; ++i) window.z[i] = z;
}

// ---- the rendering options ----

static struct {
    // The size of the next frame; the window keeps its own until it is rendered again.
    int width, height;
    bool keep_z, real_color;
    // Plug-in ids in the order they run; 0 is an empty position.
    int32_t chain[10];
    create_interface_fn effector_create;
    int effector_id;
    // Null until an effector is installed. The host owns it, and the effectors' begin and
    // rendering_get_effector_stream hand out this same stream.
    host_stream* effector_settings;
    int renders, chain_runs, updates;
    // Whether the stepwise rendering has already made its frame.
    bool stepped;
} options = {image_width, image_height, true, false, {0}, NULL, 0, NULL, 0, 0, 0, false};

// A position outside the chain answers 0 without a host error, unlike the slot that plug-ins call.
int rendering_chain_at(int position) { return position >= 0 && position < 10 ? options.chain[position] : 0; }
int rendering_renders(void) { return options.renders; }
int rendering_chain_runs(void) { return options.chain_runs; }

// Installing does not put the effector into the chain: it runs once its id is also set at a
// position.
void rendering_install_effector(create_interface_fn create, int plugin_id, int setting_channel) {
    options.effector_create = create;
    options.effector_id = plugin_id;
    options.effector_settings = stream_new(plugin_id);
    if (!options.effector_settings) return;
    SLOT_AT(void_fn, options.effector_settings, slot_rewind)(options.effector_settings);
    typedef void(MEMBER * write_int_fn)(void*, int32_t);
    SLOT_AT(write_int_fn, options.effector_settings, slot_write_int)(options.effector_settings, setting_channel);
}

// The frame the renderer makes: the same pattern every time, Z kept when the options say so.
static void render_into_window(void) {
    // The table marks a window that is already set up; setting it up again would lose count of the
    // references plug-ins hold.
    if (!window.base.table) object_init_kept(&window.base, image_table, "image window");
    const size_t n = (size_t)options.width * (size_t)options.height;
    // The old frame goes before the new one is allocated, so changes made to it are lost. Plug-ins
    // hold the window object, not these buffers, and read the new ones through its slots.
    free_buffers(&window);
    window.width = options.width;
    window.height = options.height;
    window.pixels = malloc(n * sizeof *window.pixels);
    window.z = options.keep_z ? malloc(n * sizeof *window.z) : NULL;
    window.real_color = options.real_color ? malloc(3 * n * sizeof *window.real_color) : NULL;
    window.has_z = options.keep_z;
    window.has_real_color = options.real_color;
    // Each buffer the options ask for must be there; one failed allocation means no image at all.
    window.present = window.pixels && (!options.keep_z || window.z) && (!options.real_color || window.real_color);
    if (!window.present) {
        // Whatever was allocated is freed before the error is raised, since host_error may not
        // return.
        free_buffers(&window);
        host_error("no memory for the image");
        return;
    }
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const size_t i = (size_t)y * (size_t)window.width + (size_t)x;
            window.pixels[i] = rendered_pixel(x, y);
            if (window.z) window.z[i] = rendered_z(x, y);
            if (window.real_color) {
                // Real colour runs from 0 to 1: a channel of 255 becomes 1.0.
                window.real_color[3 * i] = window.pixels[i].r / 255.0f;
                window.real_color[3 * i + 1] = window.pixels[i].g / 255.0f;
                window.real_color[3 * i + 2] = window.pixels[i].b / 255.0f;
            }
        }
}

// What effectors get as the frame in progress.
typedef struct {
    host_object base;
    int frame;
} render_object;

static int MEMBER render_object_frame(render_object* self) { return self->frame; }

static const slot_fn render_object_table[] = {BASE_SLOTS, SLOT(render_object_frame)};
// Five base slots and the frame's own.
_Static_assert(TABLE_SIZE(render_object_table) == 6, "the render object's slots");

typedef void(MEMBER* begin_fn)(void* self, void* render_object, void* settings);

// Renders the frame with the chain's effectors around it: begin, frame_begin, the frame,
// frame_ready, apply, finish, each effector made for the rendering and let go after it.
static void render_with_chain(void) {
    enum { chain_length = 10 };
    // Holds just the effectors that were made, without gaps; there is one at most for a position,
    // so it cannot overflow.
    void* members[chain_length];
    int count = 0;
    render_object* frame = object_make(sizeof(render_object), render_object_table, "render object", NULL);
    void* host = host_application();
    for (int p = 0; p < chain_length; ++p) {
        if (options.chain[p] == 0) continue;
        // One effector can be installed at a time. Any other id is reported and passed over, and
        // the frame is still rendered.
        if (options.chain[p] != options.effector_id || !options.effector_create) {
            printf("  host: effector 0x%08X of the rendering options is not installed\n", (unsigned)options.chain[p]);
            continue;
        }
        // Starts as null, and the pointer alone decides: an effector that was not made is left out
        // of every later step. An id at two positions gives two separate objects.
        void* made = NULL;
        options.effector_create(&effector_iid, 0, &made, host, NULL);
        if (made) members[count++] = made;
    }
    ++options.renders;
    // Frames without a working effector count as renders but not as chain runs.
    if (count > 0) ++options.chain_runs;
    // Each step runs for all effectors, in chain order, before the next step begins: all have seen
    // frame_begin before there is a new frame, and all have seen frame_ready before the first one
    // applies.
    for (int m = 0; m < count; ++m)
        SLOT_AT(begin_fn, members[m], slot_effector_begin)(members[m], frame, options.effector_settings);
    for (int m = 0; m < count; ++m) SLOT_AT(void_fn, members[m], slot_effector_frame_begin)(members[m]);
    render_into_window();
    for (int m = 0; m < count; ++m) SLOT_AT(void_fn, members[m], slot_effector_frame_ready)(members[m]);
    for (int m = 0; m < count; ++m) SLOT_AT(void_fn, members[m], slot_effector_apply)(members[m]);
    for (int m = 0; m < count; ++m) SLOT_AT(int_fn, members[m], slot_effector_finish)(members[m]);
    // Gives back the reference that creating each one gave the host.
    for (int m = 0; m < count; ++m) SLOT_AT(count_fn, members[m], slot_release)(members[m]);
    // Goes last because begin handed it to the effectors, which may use it until they are
    // released.
    if (frame) object_release(&frame->base);
}

static void MEMBER rendering_render(void* self) {
    (void)self;
    render_with_chain();
}

static void MEMBER rendering_start(void* self) {
    (void)self;
    options.stepped = false;
}

static bool MEMBER rendering_step(void* self) {
    (void)self;
    // The first step renders the whole frame and later ones do nothing, so a caller that steps
    // until true ends after one call. Start and finish both allow a new frame.
    if (!options.stepped) render_with_chain();
    options.stepped = true;
    return true;
}

static void MEMBER rendering_finish(void* self) {
    (void)self;
    options.stepped = false;
}

static void MEMBER rendering_get_image_size(void* self, int* width, int* height) {
    (void)self;
    if (width) *width = options.width;
    if (height) *height = options.height;
}

// A new size clears the image window to it.
static void MEMBER rendering_set_image_size(void* self, int width, int height) {
    (void)self;
    // At the upper limit a bitmap has 16384 * 16384 * 4 = 1073741824 bytes of pixels, which still
    // fits the 32-bit fields of write_bitmap.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        host_error("image size %d x %d out of range", width, height);
        return;
    }
    options.width = width;
    options.height = height;
    // An image of another size is made anew with the renderer's pattern, without the effectors and
    // without counting as a render. With no image yet, the size waits for the first frame.
    if (window.present && (window.width != width || window.height != height)) render_into_window();
}

static void* MEMBER rendering_get_image_interface(void* self) {
    (void)self;
    // Before the first frame the answer is null, not a host error.
    if (!window.present) return NULL;
    // The reference is for the caller to release; until then rendering_held_references reports it.
    object_add_ref(&window.base);
    return &window;
}

static void MEMBER rendering_update_image_window(void* self) {
    (void)self;
    // There is no window on screen to redraw, so the request is just counted.
    ++options.updates;
}

static bool MEMBER rendering_get_keep_z(void* self) {
    (void)self;
    return options.keep_z;
}

static void MEMBER rendering_set_keep_z(void* self, bool keep) {
    (void)self;
    // Takes effect at the next frame: the present image keeps or lacks its Z values until then.
    options.keep_z = keep;
}

static bool MEMBER rendering_get_real_color(void* self) {
    (void)self;
    return options.real_color;
}

static void MEMBER rendering_set_real_color(void* self, bool real_color) {
    (void)self;
    options.real_color = real_color;
}

static int MEMBER rendering_count_effectors(void* self) {
    (void)self;
    // Must match the length of options.chain and the limit in in_chain.
    return 10;
}

static bool in_chain(int position) {
    if (position >= 0 && position < 10) return true;
    host_error("effector position %d outside the chain of 10", position);
    return false;
}

static int MEMBER rendering_get_effector_plugin_id(void* self, int position) {
    (void)self;
    // After the error a bad position answers 0, the same as an empty one.
    return in_chain(position) ? options.chain[position] : 0;
}

static void MEMBER rendering_set_effector_plugin_id(void* self, int position, int plugin_id) {
    (void)self;
    // The id is not checked here; one that is not installed shows up when a frame is rendered. 0
    // empties the position.
    if (in_chain(position)) options.chain[position] = plugin_id;
}

static void* MEMBER rendering_get_effector_stream(void* self, int plugin_id) {
    (void)self;
    // Null for an id other than the installed effector's; otherwise the caller gets a reference to
    // release.
    if (!options.effector_settings || plugin_id != options.effector_id) return NULL;
    object_add_ref(&options.effector_settings->base);
    return options.effector_settings;
}

// This host writes no movies.
static bool MEMBER rendering_begin_movie(void* self, const char* path, bool new_file, uint32_t codec, int depth,
                                         int frame_rate, int frame_rate_2, int* extra_1, int* extra_2) {
    (void)self;
    (void)new_file;
    (void)codec;
    (void)depth;
    (void)frame_rate;
    (void)frame_rate_2;
    // Set even though the call fails, so that the caller does not read undefined values.
    if (extra_1) *extra_1 = 0;
    if (extra_2) *extra_2 = 0;
    printf("  host: no movie writer for %s\n", path ? path : "(null)");
    return false;
}

// Beginning a movie is always refused, so there is no frame to add and nothing to end.
static void MEMBER rendering_add_movie_frame(void* self) { (void)self; }
static void MEMBER rendering_end_movie(void* self) { (void)self; }

static const slot_fn rendering_table[] = {
    BASE_SLOTS,
    SLOT(rendering_render),
    SLOT(rendering_start),
    SLOT(rendering_step),
    SLOT(rendering_finish),
    SLOT(rendering_get_image_size),
    SLOT(rendering_set_image_size),
    SLOT(rendering_get_image_interface),
    SLOT(rendering_update_image_window),
    SLOT(rendering_get_keep_z),
    SLOT(rendering_set_keep_z),
    SLOT(rendering_get_real_color),
    SLOT(rendering_set_real_color),
    SLOT(rendering_count_effectors),
    SLOT(rendering_get_effector_plugin_id),
    SLOT(rendering_set_effector_plugin_id),
    SLOT(rendering_get_effector_stream),
    SLOT(rendering_begin_movie),
    SLOT(rendering_add_movie_frame),
    SLOT(rendering_end_movie),
};
_Static_assert(TABLE_SIZE(rendering_table) == rendering_slots, "the rendering options' slots");

// Carries the table and the count alone. The state is in options, which is why the slots ignore
// self.
static host_object rendering;

void* rendering_object(void) {
    // Set up at the first call. The window is set up along with it, before it has an image, so its
    // references can be counted from the start.
    if (!rendering.table) {
        object_init_kept(&rendering, rendering_table, "rendering options");
        object_init_kept(&window.base, image_table, "image window");
    }
    return &rendering;
}

int rendering_held_references(void) {
    host_object* kept[] = {&rendering, &window.base, options.effector_settings ? &options.effector_settings->base : NULL};
    int held = 0;
    for (size_t i = 0; i < TABLE_SIZE(kept); ++i) {
        // One reference is the host's own, so 1 means nobody else holds the object; a count of 3
        // is reported as 2. An object that was never set up has no table and is passed over.
        if (!kept[i] || !kept[i]->table || kept[i]->refs == 1) continue;
        printf("  host: the %s is still referenced %d times\n", kept[i]->kind, (int)kept[i]->refs - 1);
        held += kept[i]->refs - 1;
    }
    return held;
}

// Count the held references before this call, since the settings stream and its count are gone
// afterwards. The window object itself is static and stays, without an image.
void rendering_free(void) {
    free_buffers(&window);
    window.present = false;
    stream_free(options.effector_settings);
    options.effector_settings = NULL;
}
