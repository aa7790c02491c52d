// The sample plug-ins, loaded from their libraries and driven as TOLVEX drives effectors:
// effector_begin with no render object, then per frame frame_begin, set_current_frame_TOLVEX,
// frame_ready, apply, and finish. A small host in this file gives them an image window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
// The three loader calls (windows.h clashes with the sdk's interface ids).
extern "C" {
// Declared by hand, so the signatures must match the system's own: extern "C" keeps the names
// plain, __stdcall fixes who clears the arguments, and module handles are passed as void*, which
// lets handle_ have one type on both platforms.
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* path);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
}
#else
#include <dlfcn.h>
#endif

#include "sdk/plugin.h"
#include "platform/host_boundary.h"
#include "unit/support/forwarding.h"
#include "unit/support/inert_rendering.h"

namespace {

// Joins folder and name with the platform's separator. The callers pass a folder macro, in some
// places with a literal such as "/plugins" pasted on at compile time, so mixed separators can
// occur on Windows.
std::string plugin_path(const char* folder, const char* name) {
    const char sep =
#if defined(_WIN32)
        '\\';
#else
        '/';
#endif
    return std::string(folder) + sep + name;
}

// One plug-in library, unloaded on destruction.
class library {
public:
    // A failed load is not reported here: handle_ stays null and the caller finds out through
    // operator bool or a null result from get.
    explicit library(const std::string& path) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path.c_str());
#else
        // RTLD_NOW makes an unresolved symbol fail the load instead of a later call. RTLD_LOCAL
        // keeps the exports out of the global scope, which matters because the sample libraries
        // export the same names, create_interface among them.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~library() {
#if defined(_WIN32)
        if (handle_) FreeLibrary(handle_);
#else
        if (handle_) dlclose(handle_);
#endif
    }
    // The destructor unloads through handle_, so a copy would give the same handle back twice.
    library(const library&) = delete;
    library& operator=(const library&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }
    // Null comes back for a library that did not load as well as for a name it does not export.
    // The cast is unchecked: F has to be the exact function type of that export.
    template <class F>
    F get(const char* name) const {
        if (!handle_) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<F>(GetProcAddress(handle_, name));
#else
        return reinterpret_cast<F>(dlsym(handle_, name));
#endif
    }

private:
    void* handle_ = nullptr;
};

// fake_dialog and fake_host refer to each other. The two dialog methods that read the host are
// therefore defined further down, after fake_host is complete.
class fake_host;

using test_support::counted;

// Plays the user of a settings dialog. The plug-in's setters fill the maps, ask lays the host's
// prepared answers over them, and the getters read the result back. The maps are public so that a
// test can see what the plug-in showed.
class fake_dialog : public counted<dialog_interface> {
public:
    explicit fake_dialog(fake_host& host, int id) : host_(host), id_(id) {}
    void set_title(const char* t) override { title = t; }
    // Labels are keyed by item id, so labels.size() counts distinct ids; appending an id again
    // replaces its label.
    void append_item(int id, dialog_item_kind, const char* label) override { labels[id] = label; }
    void finish_items() override;
    bool ask() override;
    // An id without a stored value leaves v as the caller set it, so a plug-in's own default
    // survives. The numeric getters do the same.
    void get_bool(int id, bool& v) override {
        if (bools.count(id)) v = bools[id];
    }
    // Ints, floats and choices share one map of doubles: an answer of 3.0 reads as 3 here and as
    // 3.0f through get_float, and a fraction is cut off, 2.7 giving 2.
    void get_int(int id, int& v) override {
        if (numbers.count(id)) v = static_cast<int>(numbers[id]);
    }
    void get_float(int id, float& v) override {
        if (numbers.count(id)) v = static_cast<float>(numbers[id]);
    }
    void get_choice(int id, int& v) override { get_int(id, v); }
    bool get_text(int, char*, int) override { return false; }
    void set_bool(int id, bool v) override { bools[id] = v; }
    void set_int(int id, int v) override { numbers[id] = v; }
    void set_float(int id, float v) override { numbers[id] = v; }
    void set_choice(int id, int v) override { numbers[id] = v; }
    void set_text(int, const char*) override {}
    void set_int_also(int id, int v) override { numbers[id] = v; }
    void set_bool_also(int id, bool v) override { bools[id] = v; }
    void store_values() override {}

    std::string title;
    std::map<int, std::string> labels;
    std::map<int, bool> bools;
    std::map<int, double> numbers;

private:
    fake_host& host_;
    int id_;
};

// An image window held in memory, with rows stored one after another from the top. The Z and
// real-colour planes are optional, and an empty vector means the image has none.
class fake_image : public counted<image_interface> {
public:
    bool has_image() override { return width > 0; }
    void get_size(int& w, int& h) override {
        w = width;
        h = height;
    }
    // Copies the rectangle row by row into a block without gaps. Right and bottom are exclusive:
    // left 2, top 1, right 5, bottom 3 gives 3 * 2 = 6 values, and at width 24 the first comes
    // from index 1 * 24 + 2 = 26.
    template <class T>
    void get(const pixel_rect& r, const std::vector<T>& from, T* block) {
        check(r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) *block++ = from[size_t(y) * width + x];
    }
    template <class T>
    void set(const pixel_rect& r, std::vector<T>& to, const T* block) {
        // Checked before the loop, so a rectangle outside the image throws with no value changed.
        check(r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) to[size_t(y) * width + x] = *block++;
    }
    void get_pixel_block(const pixel_rect& r, pixel_rgba* b) override { get(r, pixels, b); }
    void set_pixel_block(const pixel_rect& r, const pixel_rgba* b) override { set(r, pixels, b); }
    bool has_z_values() override { return !z.empty(); }
    // check compares with width and height alone, not with the plane's size, so a caller has to
    // ask has_z_values first. The real-colour block calls need has_real_color in the same way.
    void get_z_block(const pixel_rect& r, z_value* b) override { get(r, z, b); }
    void set_z_block(const pixel_rect& r, const z_value* b) override { set(r, z, b); }
    bool has_real_color() override { return !real.empty(); }
    void get_real_color_block(const pixel_rect& r, real_color_value* b) override { get(r, real, b); }
    void set_real_color_block(const pixel_rect& r, const real_color_value* b) override { set(r, real, b); }
    image_interface* duplicate_image(int) override { return nullptr; }
    void save_image(const char*) override { throw host_error("not here"); }

    // Right may equal width and bottom may equal height, since both are exclusive. An empty
    // rectangle, left equal to right, passes and copies nothing.
    void check(const pixel_rect& r) const {
        if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left > r.right || r.top > r.bottom)
            throw host_error("rectangle outside the image");
    }

    // A test picture: a gradient of geometry with Z growing to the right, one bright spot, and
    // a background column on the right.
    void fill(int w, int h, bool with_z, bool with_real) {
        width = w;
        height = h;
        pixels.assign(size_t(w) * h, pixel_rgba{0, 0, 0, 0});
        // Assigning zero elements empties the plane, which is what has_z_values and has_real_color
        // test, so a second fill also removes planes left by the first.
        z.assign(with_z ? size_t(w) * h : 0, 0.0f);
        real.assign(with_real ? size_t(w) * h : 0, real_color_value{0, 0, 0});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const bool background = x == w - 1;
                // Red rises and blue falls by 4 per column while green stays 90; column 10 is
                // (100, 90, 160). The bytes would wrap from column 49 on, where 60 + 49 * 4 = 256,
                // so the picture should be at most 50 wide, its last column being background.
                pixels[i] = background ? pixel_rgba{0, 0, 0, 0} : pixel_rgba{uint8_t(60 + x * 4), 90, uint8_t(200 - x * 4), 255};
                // At width 24 the geometry runs from Z 2 in column 0 to Z 24 in column 22, and
                // column 23 is the background at 1e10.
                if (with_z) z[i] = background ? 1e10f : 2.0f + float(x);
                if (with_real) real[i] = {pixels[i].r / 255.0f, pixels[i].g / 255.0f, pixels[i].b / 255.0f};
            }
        // For 24 by 16 this is row 8, column 12, index 8 * 24 + 12 = 204. Set after the loop,
        // which would otherwise overwrite it.
        const size_t spot = size_t(h / 2) * w + w / 2;
        // Far above 1.0, where the pixel below stops at 255. The glow test depends on this
        // difference between the two planes.
        if (with_real) real[spot] = {30.0f, 28.0f, 25.0f};
        pixels[spot] = pixel_rgba{255, 255, 255, 255};
    }

    int width = 0, height = 0;
    std::vector<pixel_rgba> pixels;
    std::vector<z_value> z;
    std::vector<real_color_value> real;
};

// Leads from the scene to the image window. The image is borrowed from the host and handed out
// with a reference added, which the receiver has to release. The chain calls throw host_error
// instead of answering with an invented id.
class fake_rendering : public test_support::inert_rendering {
public:
    explicit fake_rendering(fake_image& image) : image_(image) {}
    void get_image_size(int& w, int& h) override { image_.get_size(w, h); }
    image_interface* get_image_interface() override {
        image_.AddRef();
        return &image_;
    }
    bool get_keep_z() override { return true; }
    int get_effector_plugin_id(int) override { throw host_error("no chain"); }
    void set_effector_plugin_id(int, int) override { throw host_error("no chain"); }

private:
    fake_image& image_;
};

// The service operations every host object answers, forwarded to the host.
template <class T>
using forwarding = test_support::forwarding<T, fake_host>;

// A byte vector with one position shared by reading and writing. Values are stored as their raw
// bytes in the machine's own order.
class fake_stream : public forwarding<stream_interface> {
public:
    using forwarding::forwarding;
    // Moves the position and keeps the bytes; they are dropped by the next write, not here.
    void rewind() override { pos = 0; }
    int32_t read_int() override {
        int32_t v;
        read(&v, 4);
        return v;
    }
    void write_int(int32_t v) override { write(&v, 4); }
    uint8_t read_byte() override {
        uint8_t v;
        read(&v, 1);
        return v;
    }
    void write_byte(uint8_t v) override { write(&v, 1); }
    float read_float() override {
        float v;
        read(&v, 4);
        return v;
    }
    void write_float(float v) override { write(&v, 4); }
    void read(void* out, size_t n) {
        // Tested before anything is copied or pos moves. With the three bytes {1, 2, 3}, a
        // read_int at position 0 needs 0 + 4 > 3 and is refused here.
        if (pos + n > bytes.size()) tolvex::platform::raise_host_error("read past the end of the stream");
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
    }
    void write(const void* in, size_t n) {
        // Cuts the stream at the position before appending, so a write after rewind leaves no tail
        // of older data: 12 bytes, rewind and one write_int leave 4 bytes.
        bytes.resize(pos);
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + n);
        pos += n;
    }
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

// Holds attribute data by plug-in id. The map owns the streams; the reference count is there for
// the tests to check and does not keep a stream alive.
class fake_shape : public counted<shape_interface> {
public:
    explicit fake_shape(fake_host& host) : host_(host) {}
    stream_interface* find_attribute_stream(int id) override {
        auto it = streams.find(id);
        if (it == streams.end()) return nullptr;
        it->second->AddRef();
        return it->second.get();
    }
    stream_interface* create_attribute_stream(int id) override {
        // The index operator makes an empty slot for a new id. For a known id the existing stream
        // is returned with its bytes and position as they were.
        auto& s = streams[id];
        if (!s) s = std::make_unique<fake_stream>(host_);
        s->AddRef();
        return s.get();
    }
    // Destroys the stream at once, whatever its reference count, so a pointer obtained earlier
    // must not be used afterwards.
    void remove_attribute_stream(int id) override { streams.erase(id); }
    void get_name(char* buffer, int size) override {
        if (size > 0) buffer[0] = 0;
    }
    std::map<int, std::unique_ptr<fake_stream>> streams;

private:
    fake_host& host_;
};

// A scene with a rendering interface and little else: there is no active shape, camera, scene
// attribute stream or effector stream store, and these calls return null.
class fake_scene : public forwarding<scene_interface> {
public:
    fake_scene(fake_host& host, fake_rendering& rendering) : forwarding(host), rendering_(rendering) {}
    void get_scene_name(char* b, int size) override {
        if (size > 0) b[0] = 0;
    }
    bool is_scene_available() override { return true; }
    bool get_modified() override { return false; }
    void set_modified(bool) override {}
    stream_interface* get_attribute_stream(int) override { return nullptr; }
    stream_interface* create_attribute_stream(int) override { return nullptr; }
    rendering_interface* get_rendering_interface() override {
        rendering_.AddRef();
        return &rendering_;
    }
    animation_settings_interface* get_animation_settings() override { return nullptr; }
    int get_frame_count() override { return 10; }
    void set_frame_count(int, bool) override {}
    camera_interface* get_camera() override { return nullptr; }
    void get_camera_matrix(float m[16]) override { std::memset(m, 0, 16 * sizeof(float)); }
    void set_scene_frame(float) override {}
    void update_views() override {}
    progress_dialog_interface* create_progress_dialog(const char*) override { return nullptr; }
    shape_interface* get_active_shape() override { return nullptr; }
    effector_stream_store_interface* get_effector_stream_store() override { return nullptr; }

private:
    fake_rendering& rendering_;
};

// The root object handed to create_interface, from which a plug-in reaches scene, rendering and
// image. These are plain members, declared in the order in which each refers to the one before,
// and their reference counts show what a plug-in failed to give back.
class fake_host : public counted<host_interface> {
public:
    fake_host() : rendering(image), scene(*this, rendering) {}
    bool is_japanese_mode() override { return false; }
    int get_version() override { return 36500; }
    scene_interface* get_scene_interface() override {
        scene.AddRef();
        return &scene;
    }
    void message(const char* text) override { messages.emplace_back(text); }
    bool show_message_box(const char*, bool) override { return false; }
    dialog_interface* create_dialog(int id) override {
        // The host keeps every dialog it made, so a test can still read title, labels and numbers
        // after the plug-in has released it.
        dialogs.push_back(std::make_unique<fake_dialog>(*this, id));
        dialogs.back()->AddRef();
        return dialogs.back().get();
    }
    window_services_interface* get_window_services() override { return nullptr; }
    void* get_window_handle() override { return nullptr; }
    void* allocate_memory(size_t, int) override { return nullptr; }
    void* reallocate_memory(void*, size_t, int) override { return nullptr; }
    void free_memory(void*, int) override {}
    int count_plugin_modules() override { return 0; }
    plugin_module_interface* get_plugin_module(int) override { return nullptr; }

    fake_image image;
    fake_rendering rendering;
    fake_scene scene;
    // Reaches a plug-in as item 0 of one particular dialog, see fake_dialog::finish_items.
    bool trace = false;
    std::vector<std::string> messages;
    // What the user does in the next settings dialog: confirm with these numbers, or cancel.
    bool confirm = true;
    // Keyed by item id and used on confirmation only.
    std::map<int, double> answers;
    std::vector<std::unique_ptr<fake_dialog>> dialogs;
};

void fake_dialog::finish_items() {
    // The dialog with this id gets item 0 from host.trace; other dialogs are untouched. A plug-in
    // that opens it and reads item 0 learns the trace setting without the user being asked.
    if (id_ == 0x48000001) bools[0] = host_.trace;
}
bool fake_dialog::ask() {
    // Cancelling returns before the answers are copied, so numbers still holds what the plug-in
    // itself put into the dialog. The settings test reads the stored values back this way.
    if (!host_.confirm) return false;
    for (auto& [id, v] : host_.answers) numbers[id] = v;
    return true;
}


// What a library is expected to say about itself. cooperates tells whether it exports all three of
// the functions ending in _TOLVEX.
struct sample_library {
    std::string file;
    std::string name;
    int plugin_id;
    bool cooperates;
};

// The image test picks these by position, 0 for fog, 1 for glow and 2 for grading, so a new entry
// belongs at the end.
const sample_library effectors[] = {
    {"DepthFog.dll", "Depth fog", 0x44000001, true},
    {"Glow.dll", "Glow", 0x44000002, true},
    {"ColourGrade.dll", "Colour grade", 0x44000003, false},
};

// A loaded sample library with its component.
struct loaded {
    // Stops at the first failing step and leaves component null, which is the one thing callers
    // have to test.
    explicit loaded(const std::string& path, const interface_id& iid, fake_host& host) : lib(path) {
        if (!lib) return;
        auto create = lib.get<create_interface_fn>("create_interface");
        if (!create) return;
        unknown_interface* out = nullptr;
        unknown_interface* made = create(&iid, 0, &out, &host, nullptr);
        // The object is accepted only if the return value and the out parameter agree on it.
        if (made && made == out) component.reset(made);
    }
    // Declared before component and so destroyed after it: whatever the component's destruction
    // calls in the plug-in runs while the library is still loaded.
    library lib;
    ref_ptr<unknown_interface> component;
};

// Drives an effector over the host's image as TOLVEX does for one frame.
void run_frame(effector_interface& e, const library& lib, fake_stream* settings, int frame) {
    e.effector_begin(nullptr, settings);
    e.effector_frame_begin();
    // The frame is handed over between frame_begin and frame_ready. A library without this export,
    // such as ColourGrade, goes through the same run without being told the frame.
    if (auto set_frame = lib.get<set_current_frame_TOLVEX_fn>("set_current_frame_TOLVEX")) set_frame(frame, 0);
    e.effector_frame_ready();
    e.effector_apply();
    e.effector_finish();
}

// Runs one frame with a new host, image and stream and returns the pixels. If the component can't
// be made, the result is empty, and difference counts an empty vector as 0, so a test has to
// assert the size or the loading before it trusts a zero.
std::vector<pixel_rgba> effected(const sample_library& s, bool with_z, bool with_real, int frame,
                                 const std::vector<uint8_t>& settings = {}) {
    fake_host host;
    host.image.fill(24, 16, with_z, with_real);
    loaded l(plugin_path(TOLVEX_APP_DIR "/plugins", s.file.c_str()), effector_iid, host);
    if (!l.component) return {};
    fake_stream stream(host);
    // The position is still 0, so the bytes look like a stream about to be read. Empty bytes stand
    // for a plug-in without stored settings.
    stream.bytes = settings;
    run_frame(*static_cast<effector_interface*>(l.component.get()), l.lib, &stream, frame);
    // Counted while the component still exists, so references must come back in effector_finish
    // and not merely when the component is destroyed.
    EXPECT_EQ(stream.references(), 0) << "the settings stream is given back at finish";
    EXPECT_EQ(host.image.references(), 0);
    EXPECT_EQ(host.scene.references(), 0);
    return host.image.pixels;
}

// Sum of the absolute channel differences over the length both have. The bytes are widened to int
// before subtracting, so nothing wraps; 24 * 16 pixels reach at most 384 * 4 * 255 = 391680.
int difference(const std::vector<pixel_rgba>& a, const std::vector<pixel_rgba>& b) {
    int d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b) + std::abs(a[i].a - b[i].a);
    return d;
}

} // namespace

TEST(PluginsSamples, EntryPointsAnswerForTheirComponentOnly) {
    for (const sample_library& s : effectors) {
        SCOPED_TRACE(s.file);
        library lib(plugin_path(TOLVEX_APP_DIR "/plugins", s.file.c_str()));
        ASSERT_TRUE(lib);
        auto version = lib.get<get_interface_version_fn>("get_interface_version");
        auto has = lib.get<has_interface_fn>("has_interface");
        auto id = lib.get<get_id_fn>("get_id");
        auto name = lib.get<get_name_fn>("get_name");
        ASSERT_TRUE(version && has && id && name && lib.get<is_resident_fn>("is_resident") &&
                    lib.get<get_text_encoding_fn>("get_text_encoding"));
        EXPECT_EQ(version(nullptr), 25);
        EXPECT_EQ(has(&effector_iid, nullptr), 1);
        EXPECT_EQ(has(&attribute_iid, nullptr), 0);
        EXPECT_EQ(id(&effector_iid, 0, nullptr), s.plugin_id);
        EXPECT_EQ(std::string(name(&effector_iid, 0, nullptr, nullptr)), s.name);
        // True if all three exports exist. For a library expected not to cooperate, the comparison
        // below thus proves that at least one is absent, not that all are.
        const bool exports = lib.get<get_response_to_TOLVEX_fn>("get_response_to_TOLVEX") &&
                             lib.get<set_current_frame_TOLVEX_fn>("set_current_frame_TOLVEX") &&
                             lib.get<set_with_effector_TOLVEX_fn>("set_with_effector_TOLVEX");
        EXPECT_EQ(exports, s.cooperates);
        if (s.cooperates) {
            EXPECT_TRUE(lib.get<get_response_to_TOLVEX_fn>("get_response_to_TOLVEX")(&effector_iid, 0, nullptr));
            // The call returns the frame it was given, negative numbers included.
            EXPECT_EQ(lib.get<set_current_frame_TOLVEX_fn>("set_current_frame_TOLVEX")(-4, 0), -4);
            // 0x100 has a zero low byte and must count as false, while 1 counts as true: the flag
            // is judged by its low byte, not by the whole int.
            EXPECT_FALSE(lib.get<set_with_effector_TOLVEX_fn>("set_with_effector_TOLVEX")(0x100, 0));
            EXPECT_TRUE(lib.get<set_with_effector_TOLVEX_fn>("set_with_effector_TOLVEX")(1, 0));
        }
        fake_host host;
        unknown_interface* out = nullptr;
        auto create = lib.get<create_interface_fn>("create_interface");
        // An interface the library does not offer gives null and leaves the out parameter null
        // too.
        EXPECT_EQ(create(&attribute_iid, 0, &out, &host, nullptr), nullptr);
        EXPECT_EQ(out, nullptr);
        ref_ptr<unknown_interface> made(create(&effector_iid, 0, &out, &host, nullptr));
        ASSERT_TRUE(made);
        EXPECT_EQ(made.get(), out);
        EXPECT_EQ(static_cast<effector_interface*>(made.get())->get_plugin_id(), s.plugin_id);
    }
}

TEST(PluginsSamples, EachEffectorChangesTheImageAsDescribed) {
    // fill computes the pixels without regard to the Z and real-colour switches, so this one
    // picture is the starting point for every run below.
    fake_image reference;
    reference.fill(24, 16, true, true);
    const auto& original = reference.pixels;
    const size_t w = 24, row = 8;

    const auto fog = effected(effectors[0], true, false, 0);
    ASSERT_EQ(fog.size(), original.size());
    // Background: fully fogged (default fog colour); far pixels move further than near ones.
    EXPECT_EQ(fog[row * w + 23].a, 255);
    EXPECT_EQ(fog[row * w + 23].r, 200);
    EXPECT_EQ(fog[row * w + 23].b, 225);
    // Green is 90 in all geometry away from the spot, so this measures the fog alone and not the
    // colour gradient. Column 20 has Z 22 and column 1 has Z 3.
    auto moved = [&](const std::vector<pixel_rgba>& px, size_t i) {
        return std::abs(px[i].g - original[i].g);
    };
    EXPECT_GT(moved(fog, row * w + 20), moved(fog, row * w + 1));
    EXPECT_GT(moved(fog, row * w + 1), 0);
    EXPECT_GT(difference(fog, effected(effectors[0], true, false, 5)), 0) << "the handed frame changes the density";
    EXPECT_EQ(difference(effected(effectors[0], false, false, 0), original), 0) << "without Z nothing is fogged";

    // Glow: the bright real-colour spot blooms into its neighbours; without real colour the
    // white pixel blooms too, but less.
    const size_t spot = 8 * w + 12, near_spot = 8 * w + 14;
    // near_spot lies two columns right of the spot, where green starts at 90, so it must end above
    // 130. The spot is 28.0 in real-colour green but just 255 in the pixels, hence the stronger
    // bloom with real colour.
    const auto glow_real = effected(effectors[1], true, true, 0);
    const auto glow_pixels = effected(effectors[1], true, false, 0);
    EXPECT_GT(glow_real[near_spot].g, original[near_spot].g + 40);
    EXPECT_GT(glow_pixels[near_spot].g, original[near_spot].g);
    EXPECT_GT(glow_real[near_spot].g, glow_pixels[near_spot].g);
    EXPECT_EQ(glow_real[0].g, original[0].g) << "far from the spot nothing changes";
    (void)spot;

    // Colour grade: warmer (red up, blue down relative to each other) and more contrast.
    const auto graded = effected(effectors[2], false, false, 0);
    // Column 10 starts as (100, 90, 160). Red minus blue is -60 and has to rise; green 90 lies
    // below the middle of the range, so more contrast lowers it.
    const size_t mid = 8 * w + 10;
    EXPECT_GT(graded[mid].r - graded[mid].b, original[mid].r - original[mid].b);
    EXPECT_LT(graded[mid].g, original[mid].g) << "dark channel darker with more contrast";
}

TEST(PluginsSamples, SettingsLiveInTheStreamAndTheDialogWritesThem) {
    for (const sample_library& s : effectors) {
        SCOPED_TRACE(s.file);
        fake_host host;
        loaded l(plugin_path(TOLVEX_APP_DIR "/plugins", s.file.c_str()), effector_iid, host);
        ASSERT_TRUE(l.component);
        auto& e = *static_cast<effector_interface*>(l.component.get());
        fake_stream settings(host);
        host.confirm = false;
        EXPECT_FALSE(e.effector_ask_settings(&settings));
        EXPECT_TRUE(settings.bytes.empty()) << "cancel writes nothing";
        ASSERT_FALSE(host.dialogs.empty());
        EXPECT_FALSE(host.dialogs.back()->title.empty());
        EXPECT_GE(host.dialogs.back()->labels.size(), 2u);
        host.confirm = true;
        // One set of answers serves all three samples; ask stores an id even if the dialog has no
        // such item.
        host.answers = {{0, 3.0}, {1, 10.0}, {2, 0.0}, {3, 5.0}};
        EXPECT_TRUE(e.effector_ask_settings(&settings));
        EXPECT_GE(settings.bytes.size(), 12u);
        // The dialog shows what the stream holds next time.
        host.confirm = false;
        // Cancelled on purpose: with confirm set, ask would put 3.0 into item 0 itself and the
        // next check would prove nothing. Writing left the position at the end of the stream, so
        // the plug-in also has to rewind before reading.
        e.effector_ask_settings(&settings);
        EXPECT_EQ(host.dialogs.back()->numbers[0], 3.0);
        // Other settings give another image than the defaults; garbage in the stream is ignored.
        const auto with_defaults = effected(s, true, true, 0);
        EXPECT_GT(difference(effected(s, true, true, 0, settings.bytes), with_defaults), 0);
        EXPECT_EQ(difference(effected(s, true, true, 0, {1, 2, 3}), with_defaults), 0);
        // Same length as valid settings, so it has to be refused for its content, unlike the three
        // bytes above, which are too short for even one int.
        std::vector<uint8_t> foreign = settings.bytes;
        foreign[0] ^= 0xFF; // another tag
        EXPECT_EQ(difference(effected(s, true, true, 0, foreign), with_defaults), 0);
    }
}

TEST(PluginsSamples, TracesEveryCallAndHonoursTheWithEffectorFlag) {
    fake_host host;
    host.trace = true;
    host.image.fill(24, 16, true, false);
    loaded l(plugin_path(TOLVEX_APP_DIR "/plugins", "DepthFog.dll"), effector_iid, host);
    ASSERT_TRUE(l.component);
    auto& e = *static_cast<effector_interface*>(l.component.get());
    fake_stream settings(host);
    host.trace = false;
    run_frame(e, l.lib, &settings, 1); // drops whatever the library kept before
    host.trace = true;
    // Cleared after the preparatory run, because the list below is compared whole: an extra,
    // absent or reordered message fails the test.
    host.messages.clear();
    l.lib.get<set_current_frame_TOLVEX_fn>("set_current_frame_TOLVEX")(7, 0); // no effector running
    run_frame(e, l.lib, &settings, 3);
    const std::vector<std::string> expected = {
        "DepthFog: set_current_frame_TOLVEX frame 7", // kept until the next effector_begin
        "DepthFog: effector_begin frame 7",
        "DepthFog: effector_frame_begin frame 7",
        "DepthFog: set_current_frame_TOLVEX frame 3",
        "DepthFog: effector_frame_ready frame 3",
        "DepthFog: effector_apply frame 3",
        "DepthFog: effector_finish frame 3",
    };
    EXPECT_EQ(host.messages, expected);

    // with_effector false: the next run leaves the image alone and takes the flag back.
    const auto before = host.image.pixels;
    host.messages.clear();
    l.lib.get<set_with_effector_TOLVEX_fn>("set_with_effector_TOLVEX")(0, 0);
    e.effector_begin(nullptr, &settings);
    e.effector_apply();
    e.effector_finish();
    EXPECT_EQ(difference(before, host.image.pixels), 0);
    ASSERT_GE(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[0], "DepthFog: set_with_effector_TOLVEX 0");
    // No frame was handed over since the last run, so the library still reports that run's frame
    // 3.
    EXPECT_EQ(host.messages[1], "DepthFog: effector_begin frame 3");
    EXPECT_EQ(host.messages[2], "DepthFog: with_effector false, the image is left alone");
    // The flag is not set again here; that the image changes shows the false held for one run
    // only.
    run_frame(e, l.lib, &settings, 3);
    EXPECT_GT(difference(before, host.image.pixels), 0);

    // Trace off: silence.
    host.trace = false;
    host.messages.clear();
    run_frame(e, l.lib, &settings, 4);
    EXPECT_TRUE(host.messages.empty());
}

TEST(PluginsSamples, TagTogglesItsAttributeStream) {
    struct tag_case {
        std::string path;
        int id;
        std::string name;
    };
    std::vector<tag_case> cases = {{plugin_path(TOLVEX_APP_DIR "/plugins", "Tag.dll"), 0x44000010, "Tag"}};
    // Copy n has the id 0x44000010 + n - 1 and the name "Tag n": Tag2.dll is 0x44000011 and
    // Tag7.dll is 0x44000016.
    for (int n = 2; n <= 7; ++n)
        cases.push_back({plugin_path(TOLVEX_TEST_PLUGIN_DIR, ("Tag" + std::to_string(n) + ".dll").c_str()),
                         0x44000010 + n - 1, "Tag " + std::to_string(n)});
    for (const tag_case& c : cases) {
        SCOPED_TRACE(c.path);
        fake_host host;
        loaded l(c.path, attribute_iid, host);
        ASSERT_TRUE(l.component);
        EXPECT_EQ(l.lib.get<get_id_fn>("get_id")(&attribute_iid, 0, nullptr), c.id);
        EXPECT_EQ(std::string(l.lib.get<get_name_fn>("get_name")(&attribute_iid, 0, nullptr, nullptr)), c.name);
        EXPECT_EQ(l.lib.get<has_interface_fn>("has_interface")(&effector_iid, nullptr), 0);
        auto& a = *static_cast<attribute_interface*>(l.component.get());
        fake_shape shape(host);
        // Releasing at once is fine because the shape's map owns the stream.
        shape.create_attribute_stream(0x12345)->Release(); // another plug-in's data stays
        a.ask_shape(&shape);
        // Must stop the test on failure: the index operator on the next line would insert a null
        // stream for an absent id and then go through it.
        ASSERT_EQ(shape.streams.count(c.id), 1u);
        EXPECT_FALSE(shape.streams[c.id]->bytes.empty());
        EXPECT_EQ(shape.streams[c.id]->references(), 0) << "the plug-in gave its reference back";
        // The second call finds the stream made by the first and takes it away, leaving the
        // foreign one in place.
        a.ask_shape(&shape);
        EXPECT_EQ(shape.streams.count(c.id), 0u);
        EXPECT_EQ(shape.streams.count(0x12345), 1u);
        // No shape is allowed; the check is that the call returns.
        a.ask_shape(nullptr);
    }
}
