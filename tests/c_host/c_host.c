// A host written in C: it loads TOLVEX.dll and drives it only through its entry points and the
// slots of its objects, as a host built by another compiler does, and checks every step. One line
// per check; the last line says that all passed, and only then is the exit status 0.
//
//   c_host            run from a host folder whose plugins/ holds TOLVEX.dll and c_effector.dll
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

// Takes a plug-in library through a whole session and compares what it answers, draws and stores
// with fixed expectations. main first loads the effector library and installs it in the rendering,
// then loads the controller, opens its window and runs the section steps in order. The steps build
// on each other: choosing the effector fills the chain record, rendering keeps a frame, and load
// and exe must bring a picture back into a blackened image window. A failed check adds to failures
// and the run usually goes on, but a missing folder or library ends it at once.
enum {
    tolvex_window_id = 0x42000200,
    tolvex_effector_id = 0x42000203,
    effector_record_id = 0x4200020b,
    component_version = 36081,
    c_effector_id = 0x43000001,
    control_count = 69,
};
#define C_EFFECTOR_NAME "C channel invert"
#define C_EFFECTOR_CHANNEL 1 // green, in the effector's settings stream

// The chain record as the controller stores it: a version, ten slot positions, ten plug-in ids,
// the settings block, the record's folder and reserved bytes.
enum {
    // The version takes 4 bytes, ten 4-byte positions run from 4 to 43 and ten ids from 44 to 83,
    // which is why the short size is 84. Counted from 0, position k lies at 4 + 4k and id k at 44
    // + 4k.
    record_positions = 4,
    record_ids = 44,
    record_mode = 84,
    record_rows = 92,
    record_total_frames = 100,
    record_step = 120,
    record_frame_rate = 124,
    // This offset is not a multiple of 4, so the record is read by copying bytes out and not
    // through a struct. short_record copies 260 bytes from here, up to offset 394, inside the 427.
    record_folder = 135,
    record_size = 427,
    record_short_size = 84, // the version, the positions and the ids only
};

// Counts the failed checks of the whole run; main turns a value above zero into exit status 1.
static int failures;

// The attribute has the compiler compare the arguments with the format: parameter 2 is the format,
// parameter 3 the first value.
static bool check(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
// ok is returned unchanged, so a caller can report a condition and branch on it in one go, as
// load_library does when a module is missing. The message is printed in both outcomes and should
// therefore state what is expected.
static bool check(bool ok, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printf("c_host: %s: ", ok ? "ok" : "FAIL");
    vprintf(format, arguments);
    printf("\n");
    va_end(arguments);
    if (!ok) ++failures;
    return ok;
}

static void step(const char* what) { printf("c_host: -- %s\n", what); }

// ---- paths and files ----

enum { path_capacity = 1024 };
static char host_folder[512], work_folder[600];

// No separator is added: the folder must already end in one. A result that does not fit in size is
// cut and still terminated.
static void join(char* out, size_t size, const char* folder, const char* name) { snprintf(out, size, "%s%s", folder, name); }

// Counts the bytes by reading to the end. -1 means that the file could not be opened, which keeps
// a missing file apart from an empty one, whose size is 0.
static long long file_size(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return -1;
    long long size = 0;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) size += (long long)n;
    fclose(file);
    return size;
}

// The whole file, exactly size bytes long, into out.
static bool read_exactly(const char* path, void* out, size_t size) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    const size_t got = fread(out, 1, size, file);
    // One more read must meet the end, so a file longer than size is refused as well as a shorter
    // one.
    const bool at_end = fgetc(file) == EOF;
    fclose(file);
    return got == size && at_end;
}

// The parts are put together as they stand: the stem QUENBRIXEL_0_0000 with "_c.bmp" ends in
// QUENBRIXEL_0_0000_c.bmp, so an entry of the extension list may bring a suffix of its own.
static void result_file(char* out, size_t size, const char* stem, const char* extension) {
    char name[128];
    snprintf(name, sizeof name, "%s%s", stem, extension);
    join(out, size, work_folder, name);
}

// result_complete pairs these with its sizes by index, so a new or moved entry needs the same
// change there.
static const char* const result_extensions[] = {".txt", ".z", ".i", "_c.bmp", ".shdcmr"};

// Every file of a kept result is there, the binaries of the image's size.
static bool result_complete(const char* stem) {
    const long long pixels = (long long)image_width * image_height;
    // For an image of 64 by 48 the 3072 pixels make 12288 bytes in each of the two raw files, and
    // 12342 in the bitmap with its 54 bytes of headers. -2 cannot be confused with the -1 of a
    // missing file.
    const long long sizes[] = {-2, pixels * 4, pixels * 4, 54 + pixels * 4, -2}; // -2: any size
    bool all = true;
    for (size_t i = 0; i < TABLE_SIZE(result_extensions); ++i) {
        char path[path_capacity];
        result_file(path, sizeof path, stem, result_extensions[i]);
        const long long size = file_size(path);
        // The loop goes on after a bad file, so one run lists all that are wrong.
        if (size < 0 || (sizes[i] != -2 && size != sizes[i])) {
            printf("  %s: %lld bytes\n", path, size);
            all = false;
        }
    }
    return all;
}

// Makes a later result_complete meaningful: files found after this were written by the step under
// test. The answer of remove is ignored, since a file that is not there is already what is wanted.
static void remove_result(const char* stem) {
    for (size_t i = 0; i < TABLE_SIZE(result_extensions); ++i) {
        char path[path_capacity];
        result_file(path, sizeof path, stem, result_extensions[i]);
        remove(path);
    }
}

// ---- pixels ----

static pixel_rgba effected_pixel(int x, int y) {
    pixel_rgba p = rendered_pixel(x, y);
    // Green is the channel C_EFFECTOR_CHANNEL names, so the two have to change together. A
    // rendered green of 40 is expected as 215; red, blue and alpha stay.
    p.g = (uint8_t)(255 - p.g);
    return p;
}

static bool same_pixel(pixel_rgba a, pixel_rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// expected gives the right colour for a position, so one walk serves both the plain and the
// effected picture. Without an image window the answer is false.
static bool window_shows(pixel_rgba (*expected)(int x, int y)) {
    if (!image_window_present()) return false;
    for (int y = 0; y < image_height; ++y)
        for (int x = 0; x < image_width; ++x)
            if (!same_pixel(image_window_pixel(x, y), expected(x, y))) return false;
    return true;
}

// The floats are compared exactly: a Z value that was rounded to another one on its way through a
// file does not pass.
static bool window_z_rendered(void) {
    for (int y = 0; y < image_height; ++y)
        for (int x = 0; x < image_width; ++x)
            if (image_window_z(x, y) != rendered_z(x, y)) return false;
    return true;
}

static bool file_holds_pixels(const char* stem, pixel_rgba (*expected)(int x, int y)) {
    // Static storage keeps a whole picture off the stack. The buffer is filled again on each call,
    // and its size is also the exact file size that read_exactly asks for.
    static pixel_rgba pixels[image_width * image_height];
    char path[path_capacity];
    result_file(path, sizeof path, stem, ".i");
    if (!read_exactly(path, pixels, sizeof pixels)) return false;
    // The file is taken row by row in the window's own order: in an image 64 wide, the pixel at x
    // 3, y 2 is entry 2 * 64 + 3 = 131.
    for (int y = 0; y < image_height; ++y)
        for (int x = 0; x < image_width; ++x)
            if (!same_pixel(pixels[y * image_width + x], expected(x, y))) return false;
    return true;
}

static bool file_holds_rendered_z(const char* stem) {
    static float z[image_width * image_height];
    char path[path_capacity];
    result_file(path, sizeof path, stem, ".z");
    if (!read_exactly(path, z, sizeof z)) return false;
    for (int y = 0; y < image_height; ++y)
        for (int x = 0; x < image_width; ++x)
            if (z[y * image_width + x] != rendered_z(x, y)) return false;
    return true;
}

// In text mode: lines end in "\n" whatever the platform writes.
static bool file_contains(const char* path, const char* text) {
    char content[4096];
    FILE* file = fopen(path, "r");
    if (!file) return false;
    // One byte is kept back for the terminator that strstr needs, so the search covers the first
    // 4095 characters of the file.
    const size_t n = fread(content, 1, sizeof content - 1, file);
    fclose(file);
    content[n] = '\0';
    return strstr(content, text) != NULL;
}

// ---- TOLVEX.dll ----

typedef struct {
    void* module;
    get_interface_version_fn get_interface_version;
    has_interface_fn has_interface;
    get_name_fn get_name;
    create_interface_fn create_interface;
    get_id_fn get_id;
    // This pointer and the next may be null: load_library insists only on the five above, and
    // check_exports tests both before it calls them.
    get_info_fn get_info;
    get_response_fn get_response_to_TOLVEX;
} library;

// Entry points under their plain names, or the decorated ones of 32-bit Windows.
static void* entry_point(void* module, const char* plain, const char* decorated) {
    void* found = module_symbol(module, plain);
#if defined(_WIN32)
    // The plain name wins where both exist; the decorated one is asked for only after it was not
    // found.
    if (!found) found = module_symbol(module, decorated);
#else
    (void)decorated;
#endif
    return found;
}

static bool load_library(library* lib, const char* path) {
    // Clearing first leaves null pointers behind when the module does not load and the function
    // returns early.
    memset(lib, 0, sizeof *lib);
    lib->module = module_load(path);
    if (!check(lib->module != NULL, "%s loads", path)) return false;
    lib->get_interface_version = (get_interface_version_fn)entry_point(lib->module, "get_interface_version", "");
    lib->has_interface = (has_interface_fn)entry_point(lib->module, "has_interface", "");
    lib->get_name = (get_name_fn)entry_point(lib->module, "get_name", "");
    lib->create_interface = (create_interface_fn)entry_point(lib->module, "create_interface", "");
    lib->get_id = (get_id_fn)entry_point(lib->module, "get_id", "");
    // The decoration is an underscore, the name and the bytes of arguments: three arguments of 4
    // bytes give @12.
    lib->get_info = (get_info_fn)entry_point(lib->module, "get_info", "_get_info@12");
    lib->get_response_to_TOLVEX =
        (get_response_fn)entry_point(lib->module, "get_response_to_TOLVEX", "_get_response_to_TOLVEX@12");
    // Callers may use these five pointers without a test once this has answered true; main stops
    // otherwise.
    return check(lib->get_interface_version && lib->has_interface && lib->get_name && lib->create_interface &&
                     lib->get_id,
                 "it exports the five plain entry points");
}

static void* create(const library* lib, const interface_id* iid) {
    // The library has to give the same address twice, as its answer and through out. The caller
    // receives the component with one reference and has to release it; a null answer is passed on
    // after the failed check.
    void* out = NULL;
    void* made = lib->create_interface(iid, 0, &out, host_application(), NULL);
    check(made != NULL && out == made, "create_interface answers the component and stores it in out");
    return made;
}

static void check_exports(const library* tolvex) {
    step("entry points");
    void* host = host_application();
    check(tolvex->get_interface_version(NULL) == 25, "get_interface_version answers 25");
    check(tolvex->has_interface(&window_iid, host) == 1 && tolvex->has_interface(&effector_iid, host) == 1 &&
              tolvex->has_interface(&attribute_iid, host) == 0,
          "has_interface: a window and an effector, no attribute plug-in");
    check(tolvex->get_id(&effector_iid, 0, NULL) == tolvex_effector_id &&
              tolvex->get_id(&window_iid, 0, NULL) == tolvex_window_id,
          "get_id answers 0x%08X for the effector and 0x%08X for the window", tolvex_effector_id, tolvex_window_id);
    const char* name = tolvex->get_name(&effector_iid, 0, host, NULL);
    check(name && strcmp(name, "Save each image(TOLVEX)") == 0, "get_name of the effector: \"%s\"", name ? name : "(null)");
    plugin_info info;
    // Clearing the record makes a field that the library does not fill read as 0 or null and not
    // as leftover stack contents.
    memset(&info, 0, sizeof info);
    const char* description = tolvex->get_info ? tolvex->get_info(&info, host, NULL) : NULL;
    // The description is compared as a pointer: the answer must be the very text the record points
    // to, and an equal copy would fail.
    check(description && info.version == component_version && info.name && strcmp(info.name, "TOLVEX") == 0 &&
              info.description == description,
          "get_info fills the record (version %d, name %s)", (int)info.version, info.name ? info.name : "(null)");
    check(tolvex->get_response_to_TOLVEX && tolvex->get_response_to_TOLVEX(&effector_iid, 0, NULL),
          "get_response_to_TOLVEX answers true");
}

static void check_own_effector(const library* tolvex) {
    step("the own effector");
    void* effector = create(tolvex, &effector_iid);
    if (!effector) return;
    check(SLOT_AT(int_fn, effector, slot_get_plugin_id)(effector) == tolvex_effector_id,
          "slot 5 (plug-in id) answers 0x%08X", tolvex_effector_id);
    check(SLOT_AT(int_fn, effector, slot_component_version)(effector) == component_version, "slot 6 (version) answers %d",
          component_version);
    check(SLOT_AT(bool_fn, effector, slot_is_valid)(effector), "slot 4 (is_valid) answers true");
    // out starts as a valid address so that the check can see the slot clear it; starting at null
    // would prove nothing.
    void* out = effector;
    check(SLOT_AT(query_fn, effector, slot_query_interface)(effector, &effector_iid, &out) == NO_INTERFACE && out == NULL,
          "slot 0 (QueryInterface) answers 0x80004002 and clears out");
    // Creation left one reference, so the count goes from 1 to 2, then to 1 and 0. The last
    // release is expected to destroy the effector, so nothing may use it after that.
    const int32_t added = SLOT_AT(count_fn, effector, slot_add_ref)(effector);
    const int32_t first = SLOT_AT(count_fn, effector, slot_release)(effector);
    const int32_t last = SLOT_AT(count_fn, effector, slot_release)(effector);
    check(added == 2 && first == 1 && last == 0, "AddRef answers 2, Release 1, then 0: destroyed (%d %d %d)", (int)added,
          (int)first, (int)last);
}

// ---- the window ----

// The user presses a button, or chooses an item of a popup: the control's handle slot runs.
static void press(int id) {
    control_object* control = services_control(id);
    // A missing control is recorded as a failure and the press is skipped, so the run continues
    // and the later checks show what did not happen.
    if (!control) {
        check(false, "button %d has an object to press", id);
        return;
    }
    services_set_menu_choice(id, -1);
    call_void_slot(control, slot_control_handle);
}

static void choose(int id, int item) {
    control_object* control = services_control(id);
    if (!control) {
        check(false, "popup %d has an object to choose with", id);
        return;
    }
    // The handle slot is called without an item number, so the chosen value has to be in the
    // services before the call.
    services_set_value(id, item);
    call_void_slot(control, slot_control_handle);
}

// The number of an item in a "|"-separated list; -1 when it is not there.
static int item_number(const char* items, const char* item) {
    const size_t length = strlen(item);
    int n = 0;
    // p becomes null after the last item and ends the loop; a null list gives -1 at once. In
    // "a|bc|d" the item "bc" is number 1.
    for (const char* p = items; p; ++n) {
        const char* end = strchr(p, '|');
        const size_t size = end ? (size_t)(end - p) : strlen(p);
        // Comparing the sizes first keeps "bc" from matching an item such as "bcd" that only
        // begins with it.
        if (size == length && strncmp(p, item, length) == 0) return n;
        p = end ? end + 1 : NULL;
    }
    return -1;
}

static int32_t record_int(const host_stream* record, size_t at) {
    int32_t value = 0;
    // A missing record, or a field reaching past the stored bytes, reads as 0. In a record cut to
    // 84 bytes the last id at 80 still reads, because 80 + 4 is 84, but the mode at 84 does not.
    if (record && at + sizeof value <= record->size) memcpy(&value, record->bytes + at, sizeof value);
    return value;
}

// Null comes back only when the window could not be created; other failed checks still return it
// for the steps that follow. The caller holds its one reference until close_window gives it back.
static void* open_window(const library* tolvex) {
    step("the window: layout and startup");
    void* window = create(tolvex, &window_iid);
    if (!window) return NULL;
    check(SLOT_AT(int_fn, window, slot_get_plugin_id)(window) == tolvex_window_id, "slot 5 (plug-in id) answers 0x%08X",
          tolvex_window_id);
    check(SLOT_AT(int_fn, window, slot_window_get_version)(window) == component_version, "slot 9 (version) answers %d",
          component_version);
    // The fields are read directly, not through slots, so a changed layout of the base part shows
    // here.
    const window_object* base_part = window;
    check(base_part->refs == 1 && base_part->host == host_application() && base_part->word == 0,
          "after its table the window holds its count (1), the host it was made for and a word of 0");

    // The services have to be in place before the layout slot runs, since the controls it makes
    // are counted and looked up through them.
    host_set_window_services(services_object());
    call_void_slot(window, slot_window_layout);
    check(services_created() == control_count && services_registered() == control_count,
          "layout (slot 12) created and registered %d controls (%d created, %d registered)", control_count,
          services_created(), services_registered());
    bool objects_fit = true;
    for (int i = 0; i < services_created(); ++i) {
        const int id = services_id_at(i);
        const control_object* c = services_control(id);
        // The null test comes first, so a missing object counts as a misfit and is not read.
        if (!c || c->services != services_object() || c->id != id || services_control_plugin_id(id) != tolvex_window_id)
            objects_fit = false;
    }
    check(objects_fit, "every control object holds the window's services and its id after its table");

    int sizes[6] = {0};
    SLOT_AT(size_fn, window, slot_window_get_minimum_size)(window, &sizes[0], &sizes[1]);
    SLOT_AT(size_fn, window, slot_window_get_maximum_size)(window, &sizes[2], &sizes[3]);
    SLOT_AT(size_fn, window, slot_window_get_preferred_size)(window, &sizes[4], &sizes[5]);
    check(sizes[0] == 189 && sizes[1] == 111 && sizes[2] == 422 && sizes[3] == 179 && sizes[4] == 189 && sizes[5] == 181,
          "size slots 13-15 answer through their two int pointers: %dx%d, %dx%d, %dx%d", sizes[0], sizes[1], sizes[2],
          sizes[3], sizes[4], sizes[5]);

    call_startup_slot(window, slot_window_startup, 0, scene_object(), 0);
    check(folder_exists(work_folder), "startup (slot 7) made the work folder %s", work_folder);
    const int effector_popup = services_find(control_popup, NULL, 2);
    const char* items = services_items(effector_popup);
    // Above 0 rules out both the -1 of a name that is not listed and the first item of the popup.
    check(item_number(items, C_EFFECTOR_NAME) > 0, "the effector popup lists \"%s\" as cooperating: \"%s\"",
          C_EFFECTOR_NAME, items);
    const host_stream* record = scene_stream(effector_record_id);
    check(record && record->size == record_size && record_int(record, 0) == 103,
          "the scene holds the chain record (%u bytes)", record ? (unsigned)record->size : 0u);
    // The step is stored as a float, so its bytes are copied into one where record_int would read
    // them as an integer. It stays 0 when the record is missing or has another size.
    float step_value = 0;
    if (record && record->size == record_size) memcpy(&step_value, record->bytes + record_step, sizeof step_value);
    check(record_int(record, record_rows) == scene_rows() && record_int(record, record_frame_rate) == scene_frame_rate() &&
              step_value == scene_step(),
          "its settings are the scene's animation settings (the step, a float through a slot: %g)", step_value);

    bool none_painted = true;
    const window_rect face = {0, 0, 40, 15};
    for (int i = 0; i < services_created(); ++i) {
        control_object* c = services_control(services_id_at(i));
        // A missing control is passed over here because the check on the control objects has
        // already reported it.
        if (c && SLOT_AT(paint_fn, c, slot_control_paint)(c, &face)) none_painted = false;
    }
    check(none_painted, "every control's paint (slot 2) answers false: the host offers no painter");
    return window;
}

// Set by choose_effector and used again by short_record, which picks the same item and expects the
// same stored position; the two have to run in that order.
static int effector_position;

static void choose_effector(void) {
    step("C effector into effector slot 1 through the popups");
    const int slot_popup = services_find(control_popup, NULL, 1);
    const int effector_popup = services_find(control_popup, NULL, 2);
    effector_position = item_number(services_items(effector_popup), C_EFFECTOR_NAME);
    // The slot is chosen before the effector, so that the effector goes into it. Item 0 of the
    // slot popup is slot 1, whose fields are the first position, the first id and chain position
    // 0.
    choose(slot_popup, 0);
    choose(effector_popup, effector_position);
    const host_stream* record = scene_stream(effector_record_id);
    check(record_int(record, record_positions) == effector_position && record_int(record, record_ids) == c_effector_id,
          "the chain record's slot 1 holds position %d and id 0x%08X", effector_position, c_effector_id);
    check(rendering_chain_at(0) == c_effector_id, "the rendering options' chain position 0 holds the C effector");
}

static void render_section(void) {
    step("section 0: render");
    // The counters run on for the whole session, so their values before the press are the baseline
    // for a rise of exactly one.
    const int renders = rendering_renders(), chain_runs = rendering_chain_runs();
    press(services_find(control_button, "render", 0));
    check(rendering_renders() == renders + 1 && rendering_chain_runs() == chain_runs + 1,
          "TOLVEX had the host render once, with the C effector in the chain");
    check(result_complete("QUENBRIXEL_0_0000"), "the kept frame's files are in the work folder");
    // The chain did run in this rendering, so an inverted green here would mean that the
    // controller's request to leave the image alone had not reached the effector.
    check(file_holds_pixels("QUENBRIXEL_0_0000", rendered_pixel) && file_holds_rendered_z("QUENBRIXEL_0_0000"),
          "the kept pixels and Z values are the rendered ones (the C effector left TOLVEX's rendering alone)");
    char header[path_capacity];
    result_file(header, sizeof header, "QUENBRIXEL_0_0000", ".txt");
    check(file_contains(header, "64\n48\n0\n") && file_contains(header, "c_host scene") &&
              file_contains(header, "0.500000\t-1.250000\t8.000000\t1.000000"),
          "the header holds the size, the scene's name and the camera matrix");
    check(window_shows(rendered_pixel), "the image window shows the rendered frame");
}

static void load_section(void) {
    step("section 0: load");
    const pixel_rgba black = {0, 0, 0, 255};
    // Black with a Z of 99 wipes the frame out of the window, so the check cannot pass on what
    // render_section left there.
    image_window_fill(black, 99.0f);
    press(services_find(control_button, "load", 0));
    check(window_shows(rendered_pixel) && window_z_rendered(), "the image window is back to the rendered pixels and Z");
}

static void effect_section(void) {
    step("section 0: exe");
    const pixel_rgba black = {0, 0, 0, 255};
    image_window_fill(black, 99.0f);
    // Messages are counted over the session, so only a rise during this press means that the step
    // aborted.
    const int aborted = host_messages_with("Aborted");
    press(services_find(control_button, "exe", 0));
    check(result_complete("QUENBRIXEL_Eff0_0000"), "the effected frame's files are in the work folder");
    // Inverting twice would give the plain pixels back, so this comparison also fails when the
    // effector runs a second time over the same frame.
    check(file_holds_pixels("QUENBRIXEL_Eff0_0000", effected_pixel),
          "the effected pixels have green inverted, the channel of the settings stream TOLVEX handed over");
    check(window_shows(effected_pixel), "the image window shows the effect");
    check(host_messages_with("Aborted") == aborted, "nothing aborted");
}

// The stored chain record ends after the ids: the read after them fails as a real host's read does.
static void short_record(void) {
    step("a short chain record: the host's read fails");
    // Where no host error can be raised, the step ends before it changes anything and is not
    // counted as a failure.
    if (!host_errors_are_raised()) {
        printf("c_host: skipped: a host error here is a C++ exception, which a C host cannot raise\n");
        return;
    }
    host_stream* record = scene_stream(effector_record_id);
    // The later checks need a record that was whole before the cut, so without one the step stops
    // here.
    if (!check(record && record->size == record_size, "the chain record is whole before it is cut")) return;
    // Initial values that differ from the stored ones.
    scene_set_frame_rate(scene_frame_rate() + 1);
    // At 84 bytes the version, the positions and the ids can still be read, and the mode is the
    // first field past the end. The position goes back to 0 so that it does not lie beyond the new
    // size.
    record->size = record_short_size;
    record->position = 0;
    // The files effect_section left under this stem would satisfy the check below, so they are
    // removed before the press.
    remove_result("QUENBRIXEL_Eff0_0000");
    const pixel_rgba black = {0, 0, 0, 255};
    image_window_fill(black, 99.0f);
    const int raised = host_errors_raised(), aborted = host_messages_with("Aborted");

    press(services_find(control_button, "exe", 0));
    check(host_errors_raised() > raised, "reading the record raised the host's error");
    // The totals of the session are compared, not the rise in this step: an error object left
    // over, or one destroyed twice, shows as a difference.
    check(host_errors_destroyed() == host_errors_raised(), "TOLVEX destroyed each thrown object once, as a catch does");
    check(host_messages_with("Aborted") == aborted, "nothing aborted");
    check(result_complete("QUENBRIXEL_Eff0_0000") && file_holds_pixels("QUENBRIXEL_Eff0_0000", effected_pixel) &&
              window_shows(effected_pixel),
          "the chain read from the short record still ran the C effector");

    // Choosing the effector again reads the short record and writes it whole.
    const int effector_popup = services_find(control_popup, NULL, 2);
    choose(effector_popup, effector_position);
    // The stream is looked up again because choosing the effector has just stored the record; the
    // address from before may not be the one in use.
    record = scene_stream(effector_record_id);
    check(record && record->size == record_size, "the chain record is written whole again (%u bytes)",
          record ? (unsigned)record->size : 0u);
    check(record_int(record, record_positions) == effector_position && record_int(record, record_ids) == c_effector_id,
          "the fields read before the error are kept");
    // One byte more than the 260 copied, all zero, so the text is terminated even when the folder
    // fills its field.
    char folder[261] = {0};
    if (record && record->size == record_size) memcpy(folder, record->bytes + record_folder, 260);
    // The frame rate is the telling field: the scene's was raised by one before the cut, so the
    // value stored earlier would not pass.
    check(record_int(record, record_mode) == 0 && record_int(record, record_rows) == scene_rows() &&
              record_int(record, record_total_frames) == scene_frame_count() &&
              record_int(record, record_frame_rate) == scene_frame_rate() && strcmp(folder, work_folder) == 0,
          "the fields after it take their initial values (frame rate %d, folder %s)",
          (int)record_int(record, record_frame_rate), folder);
}

static void close_window(void* window) {
    step("closing");
    // A null window comes here when open_window failed; the remaining checks still run. Otherwise
    // this gives back the reference that creation left, before the controls are destroyed.
    if (window)
        check(SLOT_AT(count_fn, window, slot_release)(window) == 0, "the window's Release answers 0: destroyed");
    bool ended = true;
    for (int i = 0; i < services_created(); ++i) {
        control_object* c = services_control(services_id_at(i));
        // The answer is compared as an address only, since flag 1 asks for the memory to be given
        // back as well.
        if (c && SLOT_AT(destroy_fn, c, slot_control_destroy)(c, DESTROY_FREE) != c) ended = false;
    }
    check(ended, "every control's destroy (slot 0, flag 1) answers its address");
    // Counted after the window and its controls are gone, because references they still held would
    // otherwise appear as left over.
    const int held = scene_held_references() + rendering_held_references();
    check(held == 0, "every reference TOLVEX took to the scene and its objects is given back (%d held)", held);
    // Only objects from object_make enter this balance. Kept ones add nothing to made, and
    // object_destroy returns before it counts them as ended.
    check(host_object_counts.made == host_object_counts.ended && host_object_counts.over_released == 0,
          "every object the host made for TOLVEX is released once (%d made, %d ended, %d released too often)",
          host_object_counts.made, host_object_counts.ended, host_object_counts.over_released);
    check(host_foreign_frees() == 0, "host memory is given back only as blocks the host gave");
    // Natively a host error cannot be raised from C: the only ones are reads past a stream's end,
    // which TOLVEX makes when it reads an effector's settings stream to its end for its digest.
    if (!host_errors_are_raised())
        check(host_errors_unraised() == stream_reads_past_end(), "no host operation failed but reads past a stream's end");
}

#if defined(_WIN32)
// An exception that no frame took: it would end a real host too.
static LONG WINAPI on_unhandled(EXCEPTION_POINTERS* exception) {
    printf("c_host: FAIL: exception 0x%08lX reached the host's top level: nothing took it\n",
           exception && exception->ExceptionRecord ? (unsigned long)exception->ExceptionRecord->ExceptionCode : 0ul);
    // TerminateProcess does not flush the C streams, so the line is written out first. Exit status
    // 3 sets this end apart from the 1 of failed checks.
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

int main(void) {
    // Without buffering, the lines printed so far survive when the process dies inside a library,
    // and the last one shows how far it came.
    setvbuf(stdout, NULL, _IONBF, 0);
#if defined(_WIN32)
    // Installed before the first library is loaded, so that an exception while loading is reported
    // too.
    SetUnhandledExceptionFilter(on_unhandled);
#endif
    if (!check(program_folder(host_folder, sizeof host_folder), "the host folder is %s", host_folder)) return 1;
    // Spelled out as characters so that the platform's separator can stand in it. result_file
    // relies on that last separator when it puts a file name straight after the folder.
    const char work_name[] = {'T', 'O', 'L', 'V', 'E', 'X', 'T', 'e', 'm', 'p', PATH_SEPARATOR, '\0'};
    join(work_folder, sizeof work_folder, host_folder, work_name);
    const char plugins[] = {'p', 'l', 'u', 'g', 'i', 'n', 's', PATH_SEPARATOR, '\0'};
    char tolvex_path[path_capacity], effector_path[path_capacity];
    snprintf(tolvex_path, sizeof tolvex_path, "%s%sTOLVEX.dll", host_folder, plugins);
    snprintf(effector_path, sizeof effector_path, "%s%sc_effector.dll", host_folder, plugins);

    // The host's own plug-in: its rendering runs it where the chain names it.
    step("the libraries");
    library effector;
    if (!load_library(&effector, effector_path)) return 1;
    // The rendering is handed a function inside this library, so the module has to stay loaded
    // until the window is closed.
    rendering_install_effector(effector.create_interface, effector.get_id(&effector_iid, 0, NULL), C_EFFECTOR_CHANNEL);

    library tolvex;
    if (!load_library(&tolvex, tolvex_path)) return 1;
    check_exports(&tolvex);
    check_own_effector(&tolvex);
    void* window = open_window(&tolvex);
    // The sections need the window's controls and are left out without it, while the closing
    // checks and the clean-up still run.
    if (window) {
        choose_effector();
        render_section();
        load_section();
        effect_section();
        short_record();
    }
    close_window(window);
    // The libraries go only after close_window, whose release and destroy calls still run code
    // inside TOLVEX.dll.
    check(module_free(tolvex.module), "TOLVEX.dll is let go");
    check(module_free(effector.module), "c_effector.dll is let go");

    // These figures are for the reader and do not affect the exit status. They are printed before
    // the host's parts are freed.
    printf("c_host: host memory left by TOLVEX: %u blocks (its process lists); %d messages, %d boxes, %d questions, "
           "%d dialogs asked\n",
           (unsigned)host_blocks_outstanding(), host_message_count(), host_box_count(), host_question_count(),
           host_dialogs_asked());
    services_free();
    scene_free();
    rendering_free();
    host_application_free();
    if (failures) {
        printf("c_host: %d checks failed\n", failures);
        return 1;
    }
    printf("c_host: all checks passed\n");
    return 0;
}
