// Small in-test stand-ins for the host objects the settings code talks to: a stream that keeps
// each primitive with its kind, a dialog with kept values and queued answers, a scene, a host and
// window services that record what the controls were told.
#pragma once
#include <cstring>
#include <deque>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/platform.h"
#include "sdk/sdk.h"
#include "unit/support/counted.h"
#include "unit/support/forwarding.h"
#include "unit/support/inert_rendering.h"

namespace settings_test {

using test_support::counted;

// A path with '\' turned into this target's separator (identity on win32).
inline std::string native(std::string path) {
    for (char& c : path)
        if (c == '\\') c = tolvex::platform::path_separator;
    return path;
}

// Declared ahead because streams, dialogs and the scene refer to the host, while the host holds
// them. Bodies that look inside fake_host or fake_scene therefore stand after those classes.
class fake_host;

// What the host offers everywhere; every object forwards to its host.
template <class Base>
using forwarding = test_support::forwarding<Base, fake_host>;

// One primitive of a stream: 'i' int, 'b' byte, 'f' float, with its bits.
struct primitive {
    char kind;
    uint32_t bits;
    // Floats compare by their bits, so 0.0f and -0.0f differ and a NaN equals one with the same
    // bits.
    bool operator==(const primitive&) const = default;
};

// Reads and writes share one position, and each read must name the kind that was written there.
// Code that reads fields in another order or type than it wrote them gets a host_error as soon as
// the kinds differ.
class fake_stream : public forwarding<stream_interface> {
public:
    using forwarding::forwarding;
    // Only the position moves. The content stays readable until the next write cuts it off.
    void rewind() override { position = 0; }
    int32_t read_int() override { return static_cast<int32_t>(read('i')); }
    void write_int(int32_t v) override { write('i', static_cast<uint32_t>(v)); }
    uint8_t read_byte() override { return static_cast<uint8_t>(read('b')); }
    void write_byte(uint8_t v) override { write('b', v); }
    float read_float() override {
        uint32_t bits = read('f');
        float f;
        // Copying the bytes keeps the exact bits, which a conversion between float and integer
        // would not.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    void write_float(float v) override {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        write('f', bits);
    }

    std::vector<primitive> content;
    size_t position = 0;
    int fail_at = -1; // the operation with this index from now on (0 = next) throws host_error
    int operations = 0;

private:
    void tick() {
        // Operations are counted only while fail_at is 0 or more. With fail_at 2 and operations 0,
        // two calls succeed and the third throws; later calls work again, as the counter has moved
        // past. Arming it a second time needs operations set back to 0.
        if (fail_at >= 0 && operations++ == fail_at) throw host_error("stream failure");
    }
    uint32_t read(char kind) {
        tick();
        if (position >= content.size()) throw host_error("read past the end");
        const primitive& p = content[position];
        // A kind mismatch throws before the position moves, so the same primitive can still be
        // read correctly afterwards.
        if (p.kind != kind) throw host_error(std::string("read ") + kind + " over " + p.kind);
        ++position;
        return p.bits;
    }
    void write(char kind, uint32_t bits) {
        tick();
        // Writing drops everything from the position on: after rewind, one write_int into a stream
        // of five primitives leaves just that one. The tick comes first, so an injected failure
        // leaves the content untouched.
        content.resize(position);
        content.push_back({kind, bits});
        ++position;
    }
};

struct item_value {
    // An entry with set false counts as having no value, and the getters then leave the caller's
    // variable alone.
    bool set = false;
    double number = 0;
    std::string text;
};
using item_values = std::map<int, item_value>;

// An answer to the next shown dialog: confirmed or not, and the items the user changed
// (numbers as doubles, texts as texts).
struct dialog_answer {
    bool ok = true;
    std::map<int, double> numbers;
    std::map<int, std::string> texts;
};

struct shown_dialog {
    std::string title;
    std::map<int, std::pair<dialog_item_kind, std::string>> items;
    // Copied before the answer is applied, so it shows what the code offered the user, not what
    // the user chose.
    item_values values; // as the dialog was shown
};

// Items are appended first, finish_items then loads the host's kept values, setters override them,
// and ask shows the result and applies the queued answer. Setters throw for an item that was not
// appended, so the order matters.
class fake_dialog : public counted<dialog_interface> {
public:
    fake_dialog(fake_host* h, int id) : host(h), dialog_id(id) {}
    void set_title(const char* t) override { title = t; }
    void append_item(int id, dialog_item_kind kind, const char* label) override { items[id] = {kind, label}; }
    void finish_items() override;
    bool ask() override;
    void get_bool(int id, bool& v) override {
        if (auto* x = value(id)) v = x->number != 0;
    }
    void get_int(int id, int& v) override {
        // Numbers are held as doubles and cut towards zero here, so an answer of 2.9 is read as 2.
        if (auto* x = value(id)) v = static_cast<int>(x->number);
    }
    void get_float(int id, float& v) override {
        if (auto* x = value(id)) v = static_cast<float>(x->number);
    }
    void get_choice(int id, int& v) override {
        if (auto* x = value(id)) v = static_cast<int>(x->number);
    }
    bool get_text(int id, char* buffer, int size) override {
        auto* x = value(id);
        // Without a value the buffer is not touched and the result is false. An item last set as a
        // number does have a value, with an empty text, and returns true.
        if (!x) return false;
        tolvex::copy_text(buffer, static_cast<size_t>(size), x->text.c_str());
        return true;
    }
    void set_bool(int id, bool v) override { set(id, v ? 1 : 0); }
    void set_int(int id, int v) override { set(id, v); }
    void set_float(int id, float v) override { set(id, v); }
    void set_choice(int id, int v) override { set(id, v); }
    void set_text(int id, const char* v) override {
        check(id);
        values[id] = {true, 0, v};
    }
    void set_int_also(int id, int v) override {
        set(id, v);
        // The value goes to both maps: the getters use values, while also lets a test see which
        // items were set through this call rather than set_int.
        also[id] = values[id];
    }
    void set_bool_also(int id, bool v) override {
        set(id, v ? 1 : 0);
        also[id] = values[id];
    }
    void store_values() override;

    fake_host* host;
    int dialog_id;
    std::string title;
    std::map<int, std::pair<dialog_item_kind, std::string>> items;
    item_values values, also;
private:
    void check(int id);
    void set(int id, double v) {
        check(id);
        values[id] = {true, v, {}};
    }
    const item_value* value(int id);
    const item_value* find_value(int id) {
        auto it = values.find(id);
        return it != values.end() && it->second.set ? &it->second : nullptr;
    }
};

class fake_rendering : public test_support::inert_rendering {
public:
    bool get_keep_z() override { return keep_z; }
    void set_keep_z(bool k) override { keep_z = k; }
    bool keep_z = false;
};

struct animation_values {
    // The integer defaults all differ, so a value that ends up in the wrong field is noticed in a
    // comparison.
    int rows = 2, leading = 3, trailing = 4, start = 5, end = 25, unlabelled = 7;
    float step = 0.5f;
    int frame_rate = 24;
    bool object = true, time_code = true, drop_frame = true, auto_scaling = false;
};

class fake_scene;

// Holds no settings itself: getters and setters work on the scene's values, and each setter first
// adds its name to the scene's setter_log. Tests can so check which settings were written and in
// what order, even when the value did not change.
class fake_animation : public counted<animation_settings_interface> {
public:
    explicit fake_animation(fake_scene* s) : scene(s) {}
    int get_rows() override { return v().rows; }
    void set_rows(int x) override { log("rows"), v().rows = x; }
    int get_leading_frames() override { return v().leading; }
    void set_leading_frames(int x) override { log("leading"), v().leading = x; }
    int get_trailing_frames() override { return v().trailing; }
    void set_trailing_frames(int x) override { log("trailing"), v().trailing = x; }
    int get_start_frame() override { return v().start; }
    void set_start_frame(int x) override { log("start"), v().start = x; }
    int get_end_frame() override { return v().end; }
    void set_end_frame(int x) override { log("end"), v().end = x; }
    int get_unlabelled_setting() override { return v().unlabelled; }
    void set_unlabelled_setting(int x) override { log("unlabelled"), v().unlabelled = x; }
    float get_step() override { return v().step; }
    void set_step(float x) override { log("step"), v().step = x; }
    int get_frame_rate() override { return v().frame_rate; }
    void set_frame_rate(int x) override { log("frame_rate"), v().frame_rate = x; }
    bool get_object() override { return v().object; }
    void set_object(bool x) override { log("object"), v().object = x; }
    bool get_time_code() override { return v().time_code; }
    void set_time_code(bool x) override { log("time_code"), v().time_code = x; }
    bool get_drop_frame() override { return v().drop_frame; }
    void set_drop_frame(bool x) override { log("drop_frame"), v().drop_frame = x; }
    bool get_auto_scaling() override { return v().auto_scaling; }
    void set_auto_scaling(bool x) override { log("auto_scaling"), v().auto_scaling = x; }

private:
    animation_values& v();
    void log(const char* what);
    fake_scene* scene;
};

class fake_scene : public forwarding<scene_interface> {
public:
    // The animation object keeps this address, so a scene has to stay where it was built.
    explicit fake_scene(fake_host* h) : forwarding(h), animation(this) {}
    void get_scene_name(char* buffer, int size) override { tolvex::copy_text(buffer, static_cast<size_t>(size), "scene"); }
    bool is_scene_available() override { return true; }
    bool get_modified() override { return modified; }
    void set_modified(bool m) override { modified = m; }
    stream_interface* get_attribute_stream(int id) override {
        auto it = streams.find(id);
        // A stream that was never created gives null and adds no entry, unlike
        // create_attribute_stream.
        if (it == streams.end()) return nullptr;
        it->second->AddRef();
        return it->second.get();
    }
    stream_interface* create_attribute_stream(int id) override {
        if (refuse_streams) return nullptr;
        auto& s = streams[id];
        // An existing stream is handed out again with its content and position as they were, so
        // callers that want to start over must rewind. refuse_streams stops this call only;
        // streams already present can still be fetched.
        if (!s) s = std::make_unique<fake_stream>(host);
        s->AddRef();
        return s.get();
    }
    rendering_interface* get_rendering_interface() override {
        rendering.AddRef();
        return &rendering;
    }
    animation_settings_interface* get_animation_settings() override {
        if (!has_animation) return nullptr;
        animation.AddRef();
        return &animation;
    }
    int get_frame_count() override { return frame_count; }
    void set_frame_count(int count, bool scaling) override {
        // Shares the log with the animation setters, so the place of the frame count among them is
        // visible, and the suffix tells whether scaling was asked for.
        setter_log.push_back(scaling ? "frame_count+scaling" : "frame_count");
        frame_count = count;
    }
    camera_interface* get_camera() override { return nullptr; }
    void get_camera_matrix(float m[16]) override {
        for (int i = 0; i < 16; ++i) m[i] = 0;
    }
    void set_scene_frame(float) override {}
    void update_views() override {}
    progress_dialog_interface* create_progress_dialog(const char*) override { return nullptr; }
    shape_interface* get_active_shape() override { return nullptr; }
    effector_stream_store_interface* get_effector_stream_store() override { return nullptr; }

    // Sums the reference counts of all streams. Compared before and after a call, an unchanged sum
    // shows that each reference taken was given back.
    int stream_refs() const {
        int n = 0;
        for (auto& [id, s] : streams) n += s->references();
        return n;
    }

    std::map<int, std::unique_ptr<fake_stream>> streams;
    bool refuse_streams = false;
    bool modified = false;
    bool has_animation = true;
    animation_values values;
    int frame_count = 120;
    fake_rendering rendering;
    fake_animation animation;
    std::vector<std::string> setter_log;
};

inline animation_values& fake_animation::v() { return scene->values; }
inline void fake_animation::log(const char* what) { scene->setter_log.push_back(what); }

// The scene is borrowed, and null stands for a host without one. Dialogs are owned here and
// outlive their release, so a test can look at their values, items and reference counts
// afterwards.
class fake_host : public counted<host_interface> {
public:
    bool is_japanese_mode() override { return japanese; }
    int get_version() override { return version; }
    scene_interface* get_scene_interface() override {
        if (!scene) return nullptr;
        scene->AddRef();
        return scene;
    }
    void message(const char* text) override { messages.push_back(text); }
    bool show_message_box(const char* text, bool) override {
        // Notices and questions are recorded alike, and each is answered with true.
        boxes.push_back(text);
        return true;
    }
    dialog_interface* create_dialog(int id) override {
        dialogs.push_back(std::make_unique<fake_dialog>(this, id));
        dialogs.back()->AddRef();
        return dialogs.back().get();
    }
    window_services_interface* get_window_services() override { return nullptr; }
    void* get_window_handle() override { return window_handle; }
    void* allocate_memory(size_t, int) override { return nullptr; }
    void* reallocate_memory(void*, size_t, int) override { return nullptr; }
    void free_memory(void*, int) override {}
    int count_plugin_modules() override { return 0; }
    plugin_module_interface* get_plugin_module(int) override { return nullptr; }

    int dialog_refs() const {
        int n = 0;
        for (auto& d : dialogs) n += d->references();
        return n;
    }

    bool japanese = false;
    int version = 36081;
    fake_scene* scene = nullptr;
    void* window_handle = nullptr;
    std::vector<std::string> messages, boxes;
    // Outer key is the dialog id, inner key the item id. A test can fill it beforehand, and
    // store_values adds to it.
    std::map<int, item_values> kept;
    std::deque<dialog_answer> answers;
    std::vector<shown_dialog> shown;
    std::vector<std::unique_ptr<fake_dialog>> dialogs;
    // These apply to an item id in every dialog of this host, not to one dialog.
    std::set<int> failing_gets, failing_sets; // item ids whose get / set throws host_error
};

inline void fake_dialog::check(int id) {
    // An item that was never appended is reported first, so a failure set up for it shows only in
    // dialogs that have the item.
    if (!items.count(id)) throw host_error("no item " + std::to_string(id));
    if (host->failing_sets.count(id)) throw host_error("set failure");
}

inline const item_value* fake_dialog::value(int id) {
    if (host->failing_gets.count(id)) throw host_error("get failure");
    // Reading does not require the item to exist: an item that was not appended simply has no
    // value.
    return find_value(id);
}

inline void fake_dialog::finish_items() {
    auto kept = host->kept.find(dialog_id);
    // Dialog id 0 keeps nothing, here and in store_values. For other ids only appended items are
    // filled, and a kept value replaces one set before this call, so defaults meant to win must be
    // set afterwards.
    if (dialog_id == 0 || kept == host->kept.end()) return;
    for (auto& [id, v] : kept->second)
        if (items.count(id)) values[id] = v;
}

inline void fake_dialog::store_values() {
    if (dialog_id == 0) return;
    // Merges item by item: if 1 and 2 are kept and this dialog has a value only for 2, the value
    // of 1 stays.
    for (auto& [id, v] : values) host->kept[dialog_id][id] = v;
}

inline bool fake_dialog::ask() {
    host->shown.push_back({title, items, values});
    // A logic_error is not a host_error, so code under test that catches host failures does not
    // swallow a mistake in the test's own answers.
    if (host->answers.empty()) throw std::logic_error("unexpected dialog: " + title);
    dialog_answer a = host->answers.front();
    host->answers.pop_front();
    // The answer is used up, but its numbers and texts are ignored and nothing is stored.
    if (!a.ok) return false;
    for (auto& [id, n] : a.numbers) {
        if (!items.count(id)) throw std::logic_error("answer for a missing item " + std::to_string(id));
        values[id] = {true, n, {}};
    }
    for (auto& [id, t] : a.texts) {
        if (!items.count(id)) throw std::logic_error("answer for a missing item " + std::to_string(id));
        values[id] = {true, 0, t};
    }
    // Confirming keeps the values without a call by the code under test, so the next dialog with
    // this id starts from them.
    store_values();
    return true;
}

// A text a host keeps by its pointer, as it may for a control's help, label and menu: read when
// compared, so that a text that did not live on reads as garbage (or as a use after free).
struct kept_text {
    const char* at = nullptr;
    // An unset pointer reads as an empty text, so a control that never got one compares equal to
    // "".
    std::string text() const { return at ? at : ""; }
    bool operator==(const std::string& other) const { return text() == other; }
    bool operator==(const char* other) const { return text() == other; }
    friend std::ostream& operator<<(std::ostream& out, const kept_text& k) { return out << '"' << k.text() << '"'; }
};

// Help, label and refresh calls are recorded per control id; the other setters do nothing and the
// getters return fixed values, apart from menu_choice, which a test can set.
class fake_services : public test_support::counted<window_services_interface> {
public:
    void create_button(int, int, int, int, int, const char*) override {}
    void create_popup(int, int, int, int, int, const char*) override {}
    void create_static_text(int, int, int, int, int, const char*) override {}
    void register_control(int, int, control_base_class*) override {}
    void set_control_value(int, int) override {}
    int get_control_value(int) override { return 0; }
    // Stores the pointer and not the characters, so the text must still be alive when the test
    // compares it.
    void set_control_help(int id, const char* text) override { help[id].at = text; }
    void set_control_label(int id, const char* text) override { label[id].at = text; }
    void refresh_control(int id) override { ++refreshed[id]; }
    void set_popup_items(int, const char*) override {}
    void set_button_menu(int, const char*) override {}
    int get_menu_choice(int) override { return menu_choice; }
    void get_window_rect(window_rect& r) override { r = {}; }
    void get_window_frame_rect(window_rect& r) override { r = {}; }
    void set_window_rect(const window_rect&) override {}
    void refresh_window() override {}

    std::map<int, kept_text> help, label;
    std::map<int, int> refreshed;
    int menu_choice = 0;
};

// Saves and restores the process-wide variables the settings code reads and writes.
class settings_globals {
public:
    settings_globals() { reset(); }
    ~settings_globals() { reset(); }
    // Sets fixed starting values at both ends of the object's life and remembers nothing of what
    // was there before. Two of these alive at once would reset each other's state.
    static void reset() {
        using namespace tolvex;
        host_app = nullptr;
        // The same number as the default of fake_host::version; a test that changes one may need
        // to change the other.
        host_version = 36081;
        english_texts = true;
        controller_window = nullptr;
        paths_initialised = false;
        wide_mode = 0;
        warn_scene_file = warn_camera = warn_camera_at_rendering = true;
        default_folder_button = nullptr;
        for (auto& b : section_folder_buttons) b = nullptr;
        // These are arrays, so sizeof covers them whole, and one call clears the entries of all
        // sections.
        std::memset(base_work_folder, 0, sizeof base_work_folder);
        std::memset(default_work_folder, 0, sizeof default_work_folder);
        std::memset(section_work_folder, 0, sizeof section_work_folder);
        std::memset(section_movie_path, 0, sizeof section_movie_path);
        std::memset(kept_name_pattern, 0, sizeof kept_name_pattern);
        std::memset(effected_name_pattern, 0, sizeof effected_name_pattern);
    }
};

} // namespace settings_test
