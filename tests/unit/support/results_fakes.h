// Small stand-ins for the host objects the kept-result routines talk to: an image window with
// pixels, Z and real colour, rendering options, a scene, dialogs and a host that records its
// output and answers questions from a queue. Objects are owned by the test; Release never deletes.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "unit/support/counted.h"

namespace results_fakes {

using test_support::counted;

struct image : counted<image_interface> {
    bool present = true, z = true, real = false;
    int width = 0, height = 0;
    std::vector<pixel_rgba> pixels;
    std::vector<z_value> zs;
    std::vector<real_color_value> reals;
    bool fail_save = false, no_duplicate = false;
    std::vector<std::string> saved;
    std::vector<std::unique_ptr<image>> duplicates;

    void make(int w, int h, bool with_real) {
        width = w;
        height = h;
        present = z = true;
        real = with_real;
        pixels.assign(static_cast<size_t>(w) * h, pixel_rgba{0, 0, 0, 0});
        zs.assign(static_cast<size_t>(w) * h, 0.0f);
        reals.assign(with_real ? static_cast<size_t>(w) * h : 0, real_color_value{0, 0, 0});
    }
    void fill_pattern(int seed) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = pixel_rgba{uint8_t(i * 7 + seed), uint8_t(i * 13 + 1), uint8_t(i * 31 + 2), uint8_t(255 - i)};
            zs[i] = 1.5f + float(i) * 0.25f + float(seed);
            if (real) reals[i] = real_color_value{float(i) + 0.5f, -float(i), 1e6f * float(seed + 1)};
        }
    }
    void check(const pixel_rect& r) const {
        if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left > r.right || r.top > r.bottom)
            throw host_error("rectangle outside the image");
    }
    template <class T>
    void copy_out(const pixel_rect& r, const std::vector<T>& from, T* to) const {
        check(r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) *to++ = from[static_cast<size_t>(y) * width + x];
    }
    template <class T>
    void copy_in(const pixel_rect& r, std::vector<T>& to, const T* from) const {
        check(r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) to[static_cast<size_t>(y) * width + x] = *from++;
    }
    bool has_image() override { return present; }
    void get_size(int& w, int& h) override { w = width, h = height; }
    void get_pixel_block(const pixel_rect& r, pixel_rgba* b) override { copy_out(r, pixels, b); }
    void set_pixel_block(const pixel_rect& r, const pixel_rgba* b) override { copy_in(r, pixels, b); }
    bool has_z_values() override { return present && z; }
    void get_z_block(const pixel_rect& r, z_value* b) override { copy_out(r, zs, b); }
    void set_z_block(const pixel_rect& r, const z_value* b) override { copy_in(r, zs, b); }
    bool has_real_color() override { return present && real; }
    void get_real_color_block(const pixel_rect& r, real_color_value* b) override { copy_out(r, reals, b); }
    void set_real_color_block(const pixel_rect& r, const real_color_value* b) override {
        if (!real) throw host_error("no real colour");
        copy_in(r, reals, b);
    }
    image_interface* duplicate_image(int) override {
        if (no_duplicate) throw host_error("no duplicate");
        auto copy = std::make_unique<image>();
        copy->make(width, height, false);
        copy->pixels = pixels;
        copy->fail_save = fail_save;
        copy->AddRef();
        duplicates.push_back(std::move(copy));
        return duplicates.back().get();
    }
    void save_image(const char* path) override {
        if (fail_save) throw host_error("cannot save");
        saved.push_back(path);
        if (FILE* f = std::fopen(path, "wb")) std::fclose(f);
    }
};

struct rendering : counted<rendering_interface> {
    image window;
    bool window_exists = true;
    int width = 4, height = 3;
    bool keep_z = true, real_color = false;
    int renders = 0, window_updates = 0;
    std::vector<int> chain;

    void render() override { produce(); }
    void start_rendering() override {}
    bool rendering_step() override {
        produce();
        return true;
    }
    void finish_rendering() override {}
    void produce() {
        ++renders;
        window_exists = true;
        window.make(width, height, real_color);
        window.z = keep_z;
    }
    void get_image_size(int& w, int& h) override { w = width, h = height; }
    // The window follows the new size (cleared, keeping the kinds it has); with
    // size_for_next_rendering it keeps its image until the next rendering, and with refuse_size the
    // size does not change at all.
    bool size_for_next_rendering = false, refuse_size = false;
    void set_image_size(int w, int h) override {
        if (refuse_size) return;
        width = w, height = h;
        if (window_exists && window.present && !size_for_next_rendering) {
            bool z = window.z;
            window.make(w, h, window.real);
            window.z = z;
        }
    }
    image_interface* get_image_interface() override {
        if (!window_exists) return nullptr;
        window.AddRef();
        return &window;
    }
    void update_image_window() override { ++window_updates; }
    bool get_keep_z() override { return keep_z; }
    void set_keep_z(bool k) override { keep_z = k; }
    bool get_real_color() override { return real_color; }
    void set_real_color(bool r) override { real_color = r; }
    int count_effectors() override { return static_cast<int>(chain.size()); }
    int get_effector_plugin_id(int p) override {
        if (p < 0 || p >= count_effectors()) throw host_error("no such position");
        return chain[static_cast<size_t>(p)];
    }
    void set_effector_plugin_id(int p, int id) override {
        if (p < 0 || p >= count_effectors()) throw host_error("no such position");
        chain[static_cast<size_t>(p)] = id;
    }
    stream_interface* get_effector_stream(int) override { return nullptr; }
    bool begin_movie(const char*, bool, uint32_t, int, int, int, int&, int&) override { return false; }
    void add_movie_frame() override {}
    void end_movie() override {}
};

// What the user answers: dialogs (confirmed or not, item values) and yes/no questions.
struct answers {
    struct dialog_answer {
        bool ok = true;
        std::map<int, int> ints;
    };
    std::deque<dialog_answer> dialogs;
    std::deque<bool> questions;
};

struct output {
    std::vector<std::string> messages, boxes, questions, dialog_titles;
    std::vector<std::vector<std::string>> dialog_items;
};

struct dialog : counted<dialog_interface> {
    answers* user;
    output* out;
    bool asked_dialog;
    std::map<int, int> values;
    dialog(answers* a, output* o, bool ask) : user(a), out(o), asked_dialog(ask) {}
    void set_title(const char* t) override {
        if (asked_dialog) out->dialog_titles.push_back(t);
    }
    void append_item(int, dialog_item_kind, const char* label) override {
        if (!asked_dialog) return;
        if (out->dialog_items.size() < out->dialog_titles.size()) out->dialog_items.resize(out->dialog_titles.size());
        out->dialog_items.back().push_back(label);
    }
    void finish_items() override {}
    bool ask() override {
        if (user->dialogs.empty()) throw host_error("unexpected dialog");
        auto a = user->dialogs.front();
        user->dialogs.pop_front();
        for (auto& [id, v] : a.ints) values[id] = v;
        return a.ok;
    }
    void get_bool(int id, bool& v) override {
        if (values.count(id)) v = values[id] != 0;
    }
    void get_int(int id, int& v) override {
        if (values.count(id)) v = values[id];
    }
    void get_float(int, float&) override {}
    void get_choice(int id, int& v) override { get_int(id, v); }
    bool get_text(int, char*, int) override { return false; }
    void set_bool(int id, bool v) override { values[id] = v; }
    void set_int(int id, int v) override { values[id] = v; }
    void set_float(int, float) override {}
    void set_choice(int id, int v) override { values[id] = v; }
    void set_text(int, const char*) override {}
    void set_int_also(int id, int v) override { values[id] = v; }
    void set_bool_also(int id, bool v) override { values[id] = v; }
    void store_values() override {}
};

// The service operations every host object answers, shared by the scene and the host.
struct services {
    bool japanese = false;
    int version = 36500;
    answers user;
    output out;
    std::vector<std::unique_ptr<dialog>> dialogs;
    std::map<int, std::map<int, int>> kept; // values the host keeps per dialog id

    void message(const char* t) { out.messages.push_back(t); }
    bool box(const char* t, bool ask) {
        if (!ask) {
            out.boxes.push_back(t);
            return true;
        }
        out.questions.push_back(t);
        if (user.questions.empty()) throw host_error(std::string("unexpected question: ") + t);
        bool yes = user.questions.front();
        user.questions.pop_front();
        return yes;
    }
    dialog_interface* make_dialog(int id) {
        // Dialogs the controller only reads its settings from (kept values) are not the user's.
        const bool settings_dialog = id == 0x4200020c || id == 0x4200020d || id == 0x42000200;
        dialogs.push_back(std::make_unique<dialog>(&user, &out, !settings_dialog));
        dialogs.back()->values = kept[id];
        dialogs.back()->AddRef();
        return dialogs.back().get();
    }
};

struct camera : counted<camera_interface> {
    std::vector<std::string> saved, loaded;
    void save_camera(const char* path) override {
        saved.push_back(path);
        if (FILE* f = std::fopen(path, "wb")) {
            std::fputs("camera record\n", f);
            std::fclose(f);
        }
    }
    void load_camera(const char* path) override { loaded.push_back(path); }
};

struct scene : counted<scene_interface> {
    services* host_services;
    std::string name = "castle";
    bool name_fails = false, available = true;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The scene's frame, every frame set, and the camera of frames where it is not matrix.
    float frame = 0;
    std::vector<float> frames_set;
    std::map<int, std::vector<float>> matrix_at;
    rendering render;
    bool has_rendering = true, has_camera = true;
    camera cam;
    int view_updates = 0;
    explicit scene(services* s) : host_services(s) {}

    bool is_japanese_mode() override { return host_services->japanese; }
    int get_version() override { return host_services->version; }
    scene_interface* get_scene_interface() override {
        AddRef();
        return this;
    }
    void message(const char* t) override { host_services->message(t); }
    bool show_message_box(const char* t, bool ask) override { return host_services->box(t, ask); }
    dialog_interface* create_dialog(int id) override { return host_services->make_dialog(id); }
    void get_scene_name(char* buffer, int size) override {
        if (name_fails) throw host_error("no name");
        std::snprintf(buffer, static_cast<size_t>(size), "%s", name.c_str());
    }
    bool is_scene_available() override { return available; }
    bool get_modified() override { return false; }
    void set_modified(bool) override {}
    stream_interface* get_attribute_stream(int) override { return nullptr; }
    stream_interface* create_attribute_stream(int) override { return nullptr; }
    rendering_interface* get_rendering_interface() override {
        if (!has_rendering) return nullptr;
        render.AddRef();
        return &render;
    }
    animation_settings_interface* get_animation_settings() override { return nullptr; }
    int get_frame_count() override { return 30; }
    void set_frame_count(int, bool) override {}
    camera_interface* get_camera() override {
        if (!has_camera) return nullptr;
        cam.AddRef();
        return &cam;
    }
    void get_camera_matrix(float m[16]) override {
        auto at = matrix_at.find(static_cast<int>(frame));
        for (int i = 0; i < 16; ++i) m[i] = at != matrix_at.end() ? at->second[static_cast<size_t>(i)] : matrix[i];
    }
    void set_scene_frame(float f) override {
        frame = f;
        frames_set.push_back(f);
    }
    void update_views() override { ++view_updates; }
    progress_dialog_interface* create_progress_dialog(const char*) override { return nullptr; }
    shape_interface* get_active_shape() override { return nullptr; }
    effector_stream_store_interface* get_effector_stream_store() override { return nullptr; }
};

struct host : counted<host_interface> {
    services s;
    scene current{&s};
    bool has_scene = true;

    bool is_japanese_mode() override { return s.japanese; }
    int get_version() override { return s.version; }
    scene_interface* get_scene_interface() override {
        if (!has_scene) return nullptr;
        current.AddRef();
        return &current;
    }
    void message(const char* t) override { s.message(t); }
    bool show_message_box(const char* t, bool ask) override { return s.box(t, ask); }
    dialog_interface* create_dialog(int id) override { return s.make_dialog(id); }
    window_services_interface* get_window_services() override { return nullptr; }
    void* get_window_handle() override { return nullptr; }
    void* allocate_memory(size_t bytes, int) override { return std::malloc(bytes); }
    void* reallocate_memory(void* b, size_t bytes, int) override { return std::realloc(b, bytes); }
    void free_memory(void* b, int) override { std::free(b); }
    int count_plugin_modules() override { return 0; }
    plugin_module_interface* get_plugin_module(int) override { return nullptr; }

    output& out() { return s.out; }
    answers& user() { return s.user; }
    rendering& render() { return current.render; }
    image& window() { return current.render.window; }
};

} // namespace results_fakes

// A work folder of its own and the controller's shared state pointing at a fake host.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/state.h"
#include "platform/platform.h"
#include "unit/support/environment.h"

namespace results_fakes {

namespace fs = std::filesystem;

class fixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("tolvex-results-") + info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        folder = dir.string() + tolvex::platform::path_separator;
        saved_host = tolvex::host_app;
        tolvex::host_app = &h;
        tolvex::english_texts = true;
        tolvex::copy_text(tolvex::default_work_folder, folder.c_str());
        tolvex::copy_text(tolvex::base_work_folder, folder.c_str());
        for (int s = 0; s < tolvex::section_count; ++s) {
            std::snprintf(tolvex::kept_name_pattern[s], tolvex::path_size, "QUENBRIXEL_%d_%%04d.txt", s);
            std::snprintf(tolvex::effected_name_pattern[s], tolvex::path_size, "QUENBRIXEL_Eff%d_%%04d.txt", s);
        }
        for (auto& b : tolvex::result_help_buffers) b[0] = '\0';
        set_fail_writes("");
    }
    void TearDown() override {
        set_fail_writes("");
        tolvex::host_app = saved_host;
        tolvex::english_texts = true;
        tolvex::default_work_folder[0] = '\0';
        tolvex::base_work_folder[0] = '\0';
        fs::remove_all(dir);
    }

    static void set_fail_writes(const char* text) {
        test_support::set_env("TOLVEX_FAIL_WRITES", text[0] ? text : nullptr);
    }
    // Animation settings for the sections: kept values of the controller settings dialog.
    void animation(int total_frames) {
        h.s.kept[tolvex::controller_settings_id][1] = 1;
        h.s.kept[tolvex::controller_settings_id][8] = total_frames;
    }
    std::string kept_pattern(int section) const { return folder + tolvex::kept_name_pattern[section]; }
    std::string path(const std::string& name) const { return folder + name; }
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string& p) { return fs::exists(p); }
    static uintmax_t size_of(const std::string& p) { return fs::exists(p) ? fs::file_size(p) : uintmax_t(-1); }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::string line;
        std::istringstream in(text);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }

    host h;
    fs::path dir;
    std::string folder;
    ::host_interface* saved_host = nullptr;
};

} // namespace results_fakes
