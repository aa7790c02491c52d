// pb_Loaded_PLUGIN over the test plug-ins: finding records, loading, the decorated-name search,
// driving effectors and attribute plug-ins, and releasing everything at destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/texts.h"
#include "registry/loaded_plugin.h"
#include "unit/support/counted.h"
#include "unit/support/inert_rendering.h"
#include "unit/support/plugin_paths.h"
#include "unit/support/test_host.h"

using namespace tolvex;
using test_support::test_host;
using test_support::test_plugin;

namespace {

constexpr int good_effector_id = 0x51000000;
constexpr int good_attribute_id = 0x51000001;

using test_support::counted;

// Reads give zero and writes are dropped, because these tests look at which stream was passed and
// how many references are held, not at its contents.
struct fake_stream : counted<stream_interface> {
    bool is_japanese_mode() override { return false; }
    int get_version() override { return 0; }
    scene_interface* get_scene_interface() override { return nullptr; }
    void message(const char*) override {}
    bool show_message_box(const char*, bool) override { return false; }
    dialog_interface* create_dialog(int) override { return nullptr; }
    void rewind() override {}
    int32_t read_int() override { return 0; }
    void write_int(int32_t) override {}
    uint8_t read_byte() override { return 0; }
    void write_byte(uint8_t) override {}
    float read_float() override { return 0; }
    void write_float(float) override {}
};

// The scene's own effector streams, the second place where settings may be found. The map borrows
// the tests' streams, and both calls add a reference for the caller to release.
struct fake_store : counted<effector_stream_store_interface> {
    std::map<int, fake_stream*> streams;
    fake_stream created;
    std::vector<int> create_calls;
    stream_interface* find_effector_stream(int id) override {
        auto it = streams.find(id);
        if (it == streams.end()) return nullptr;
        it->second->AddRef();
        return it->second;
    }
    stream_interface* create_effector_stream(int a, int b, int c) override {
        // Replaced and not appended to, so it shows the three arguments of the latest call; empty
        // means that nothing was created.
        create_calls = {a, b, c};
        created.AddRef();
        return &created;
    }
};

// The rendering's effector streams, the first place where settings are looked for. A test puts a
// stream under an effector's id to make it look selected in the rendering.
struct fake_rendering : test_support::inert_rendering {
    std::map<int, fake_stream*> streams;
    stream_interface* get_effector_stream(int id) override {
        auto it = streams.find(id);
        if (it == streams.end()) return nullptr;
        it->second->AddRef();
        return it->second;
    }
};

struct fake_shape : counted<shape_interface> {
    stream_interface* find_attribute_stream(int) override { return nullptr; }
    stream_interface* create_attribute_stream(int) override { return nullptr; }
    void remove_attribute_stream(int) override {}
    void get_name(char* b, int n) override {
        if (n > 0) b[0] = 0;
    }
};

// The three pointers decide what the scene offers. A test sets one to null to see how the list
// copes without that part.
struct fake_scene : counted<scene_interface> {
    fake_rendering* rendering = nullptr;
    fake_store* store = nullptr;
    fake_shape* shape = nullptr;
    bool is_japanese_mode() override { return false; }
    int get_version() override { return 0; }
    scene_interface* get_scene_interface() override { return nullptr; }
    void message(const char*) override {}
    bool show_message_box(const char*, bool) override { return false; }
    dialog_interface* create_dialog(int) override { return nullptr; }
    void get_scene_name(char* b, int n) override {
        if (n > 0) b[0] = 0;
    }
    bool is_scene_available() override { return true; }
    bool get_modified() override { return false; }
    void set_modified(bool) override {}
    stream_interface* get_attribute_stream(int) override { return nullptr; }
    stream_interface* create_attribute_stream(int) override { return nullptr; }
    rendering_interface* get_rendering_interface() override {
        // Adds a reference only if there is an object, so null stays a valid answer. The effector
        // stream store is handed out in the same way.
        if (rendering) rendering->AddRef();
        return rendering;
    }
    animation_settings_interface* get_animation_settings() override { return nullptr; }
    int get_frame_count() override { return 1; }
    void set_frame_count(int, bool) override {}
    camera_interface* get_camera() override { return nullptr; }
    void get_camera_matrix(float m[16]) override {
        for (int i = 0; i < 16; ++i) m[i] = 0;
    }
    void set_scene_frame(float) override {}
    void update_views() override {}
    progress_dialog_interface* create_progress_dialog(const char*) override { return nullptr; }
    // Returned without AddRef, unlike the rendering and the store: the shape is borrowed, and a
    // Release by the caller would be one too many.
    shape_interface* get_active_shape() override { return shape; }
    effector_stream_store_interface* get_effector_stream_store() override {
        if (store) store->AddRef();
        return store;
    }
};

using log_fn = const char* (*)();
using clear_fn = void (*)();

// A host with a scene, an id list naming the test plug-ins, and the plug-ins' call logs (read
// through a handle of the test's own, so that they outlive the lists' unloading).
class RegistryLoadedPlugin : public ::testing::Test {
protected:
    // Connects the fakes, loads the test libraries and fills the id list. The list's entries
    // include ones that must fail, each in a different way, so that one fixture serves both good
    // and bad loads.
    void SetUp() override {
        scene.rendering = &rendering;
        scene.store = &store;
        scene.shape = &shape;
        host.scene = &scene;
        for (const char* lib : {"tp_good", "tp_create_throws", "tp_no_create"}) {
            auto m = platform::load_library(test_plugin(lib).c_str());
            ASSERT_NE(m, nullptr) << test_plugin(lib);
            // The order counts: own_handles[0] is tp_good in the tests.
            own_handles.push_back(m);
        }
        // The number after the name and the last argument come back as file_data and resident of a
        // loaded record, 3 and 0 here, against 0 and 1 for the attribute below.
        ids.append(effector_iid, 0, good_effector_id, 0, "Good effector", 3, test_plugin("tp_good").c_str(), 0);
        ids.append(attribute_iid, 0, good_attribute_id, 0, "Good attribute", 0, test_plugin("tp_good").c_str(), 1);
        ids.append(effector_iid, 0, 0x51000900, 1, "Thrower", 0, test_plugin("tp_create_throws").c_str(), 0);
        ids.append(effector_iid, 0, 0x51001000, 2, "No create", 0, test_plugin("tp_no_create").c_str(), 0);
        // The same plug-in id as above under index 5, for which the library creates nothing. The
        // record is found, and the failure comes in load.
        ids.append(attribute_iid, 5, good_attribute_id, 0, "No such index", 0, test_plugin("tp_good").c_str(), 0);
        ids.append(effector_iid, 0, 0x51999999, 4, "Missing file", 0, test_plugin("not_built_anywhere").c_str(), 0);
        good_log = reinterpret_cast<log_fn>(platform::find_export(own_handles[0], "test_call_log"));
        // The log lives in the library, so it is emptied here and the tests can compare it from
        // its first character.
        reinterpret_cast<clear_fn>(platform::find_export(own_handles[0], "test_clear_log"))();
        ASSERT_NE(good_log, nullptr);
    }
    void TearDown() override {
        // The lists are locals of the test bodies and are gone by now, so these are the last
        // handles the fixture holds; good_log must not be called after this.
        for (auto m : own_handles) platform::free_library(m);
    }
    std::string log() const { return good_log(); }

    test_host host;
    fake_scene scene;
    fake_rendering rendering;
    fake_store store;
    fake_shape shape;
    fake_stream rendering_stream, scene_stream;
    // Built from host, so it has to stay declared after it. Its own memory block comes from the
    // host too and is the one still counted when a list is gone.
    pb_ID ids{&host};
    std::vector<platform::module_handle> own_handles;
    log_fn good_log = nullptr;
};

// Records are matched by interface, id and index. Appending copies the id list's data and loads
// nothing; a record without a match is still added, so positions stay in step with the calls, but
// found is 0.
TEST_F(RegistryLoadedPlugin, append_copies_the_matching_record_or_marks_it_not_found) {
    pb_Loaded_PLUGIN list(&host);
    list.append(effector_iid, good_effector_id, -1, ids);
    list.append(attribute_iid, good_attribute_id, 0, ids);
    list.append(effector_iid, 0x12345, 0, ids);
    list.append(attribute_iid, good_attribute_id, 7, ids); // index must match unless -1
    ASSERT_EQ(list.get_count(), 4u);
    const loaded_record* e = list.record_at(0);
    EXPECT_EQ(e->iid, effector_iid);
    // The index asked for is kept as given; the match does not turn -1 into the entry's 0.
    EXPECT_EQ(e->index, -1);
    EXPECT_EQ(e->found, 1);
    EXPECT_STREQ(e->name, "Good effector");
    EXPECT_EQ(e->file_data, 3);
    EXPECT_EQ(std::string(e->file_path), test_plugin("tp_good"));
    EXPECT_EQ(e->loaded, 0);
    EXPECT_EQ(e->interface, nullptr);
    EXPECT_EQ(list.record_at(1)->resident, 1);
    EXPECT_EQ(list.record_at(2)->found, 0);
    EXPECT_EQ(list.record_at(3)->found, 0);
    // One message for each of the two records without a match, the unknown id and the index 7.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"相当するプラグインがない", "相当するプラグインがない"}));
    EXPECT_EQ(scene.references(), 0); // every scene reference given back

    // Not found: nothing is loaded, every operation does nothing.
    EXPECT_EQ(list.get_function(2, "get_id"), nullptr);
    EXPECT_FALSE(list.load(2));
    EXPECT_EQ(list.record_at(2)->module, nullptr);
    EXPECT_FALSE(list.prepare_effect(2));
    list.apply_effect(2);
    EXPECT_EQ(list.finish_effect(2), 0);
}

// A missing scene differs from a missing match: here no record is added at all.
TEST_F(RegistryLoadedPlugin, append_without_a_scene_prints_and_adds_nothing) {
    host.scene = nullptr;
    pb_Loaded_PLUGIN list(&host);
    list.append(effector_iid, good_effector_id, 0, ids);
    EXPECT_EQ(list.get_count(), 0u);
    EXPECT_EQ(host.messages, std::vector<std::string>{"error get_scene_interface at pb_Loaded_PLUGIN::append"});
}

TEST_F(RegistryLoadedPlugin, load_creates_the_interface_or_fails_with_the_right_message) {
    pb_Loaded_PLUGIN list(&host);
    list.append(effector_iid, good_effector_id, 0, ids);
    list.append(effector_iid, 0x51000900, 0, ids);         // create_interface throws
    list.append(effector_iid, 0x51001000, 0, ids);         // no create_interface
    list.append(attribute_iid, good_attribute_id, 5, ids); // creates nothing for index 5
    list.append(effector_iid, 0x51999999, 0, ids);         // library file missing
    // Drops anything the appends reported, so the checks below see messages from load alone.
    host.clear_records();

    EXPECT_TRUE(list.load(0));
    EXPECT_EQ(list.record_at(0)->loaded, 1);
    EXPECT_NE(list.record_at(0)->interface, nullptr);
    EXPECT_NE(list.record_at(0)->library_module, nullptr);
    // module is the handle that lookups go through; for this plug-in it is the library's own, and
    // no framework module is involved.
    EXPECT_EQ(list.record_at(0)->module, list.record_at(0)->library_module);
    EXPECT_EQ(list.record_at(0)->framework_module, nullptr);
    EXPECT_TRUE(list.load(0)); // already loaded
    EXPECT_TRUE(host.messages.empty());

    EXPECT_FALSE(list.load(1)); // the fault is caught, no message
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(list.record_at(1)->interface, nullptr);
    // The failure is not remembered as final: the record can be loaded again and has to survive a
    // second fault.
    EXPECT_FALSE(list.load(1)); // tried again, same answer, still alive

    // Record number and the one message its load must produce. The faulting library and the absent
    // file are tested apart from these, as they fail silently.
    const std::pair<uint32_t, const char*> failures[] = {
        {2, "fail to GET_Extern_Function create_interface function point)"},
        {3, "fail to create_interface)"},
    };
    for (const auto& [i, text] : failures) {
        // Cleared for each case, because the message list is compared whole.
        host.clear_records();
        EXPECT_FALSE(list.load(i));
        EXPECT_EQ(host.messages, std::vector<std::string>{text});
        EXPECT_EQ(list.record_at(i)->loaded, 0);
    }
    host.clear_records();
    // The file does not exist, so there is no module to search for create_interface and no message
    // about it.
    EXPECT_FALSE(list.load(4));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(RegistryLoadedPlugin, get_function_finds_exports_of_the_record_library) {
    pb_Loaded_PLUGIN list(&host);
    list.append(effector_iid, good_effector_id, 0, ids);
    EXPECT_NE(list.get_function(0, "get_response_to_TOLVEX"), nullptr);
    // Looking up a function loads the record first; nothing above called load.
    EXPECT_EQ(list.record_at(0)->loaded, 1);
    EXPECT_EQ(list.get_function(0, "set_current_frame_TOLVEX"), nullptr);
    // The same address as through the test's own handle, since loading a library twice in one
    // process gives the same module.
    EXPECT_EQ(list.get_function(0, "test_call_log"), reinterpret_cast<void*>(good_log));
    // A null module or an empty name gives null, so callers may pass on a failed load unchecked.
    EXPECT_EQ(GET_Extern_Function(nullptr, "get_id"), nullptr);
    EXPECT_EQ(GET_Extern_Function(own_handles[0], ""), nullptr);
    EXPECT_EQ(GET_Extern_Function(own_handles[0], "get_id"), platform::find_export(own_handles[0], "get_id"));
    // The export table is read whole, so a missing name costs no long search.
    std::vector<std::string> names;
    EXPECT_TRUE(platform::for_each_export_name(own_handles[0], [&](const char* n) { names.push_back(n); }));
    for (const char* n : {"get_interface_version", "has_interface", "get_id", "get_name", "create_interface",
                          "is_resident", "get_text_encoding", "get_response_to_TOLVEX", "test_call_log"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    EXPECT_EQ(GET_Extern_Function(own_handles[0], "set_with_effector_TOLVEX"), nullptr);
}

// Follows the references through a whole run: what a call fetches for itself is released before it
// returns, what prepare stores in the record stays until it is replaced or the list is destroyed.
TEST_F(RegistryLoadedPlugin, effector_calls_reach_the_effector_and_streams_are_released) {
    rendering.streams[good_effector_id] = &rendering_stream;
    {
        pb_Loaded_PLUGIN list(&host);
        list.append(effector_iid, good_effector_id, 0, ids);
        // Uses the stream it is given. The next call takes none and finds the rendering's stream
        // by the plug-in id; the log can't tell them apart, as it records just that a stream was
        // passed.
        list.begin_effect(0, nullptr, &scene_stream);
        list.begin_effect_with_settings(0, nullptr);
        EXPECT_TRUE(list.prepare_effect(0));
        EXPECT_EQ(list.record_at(0)->settings_stream, &rendering_stream);
        // begin_effect_with_settings fetched this stream too but has given it back, so the one
        // reference left is the record's.
        EXPECT_EQ(rendering_stream.references(), 1); // kept by the list
        EXPECT_TRUE(list.prepare_effect_any(0));     // replaces the kept stream
        // Still 1: the reference to the old stream is released as the new one is stored. A leak
        // would show as 2.
        EXPECT_EQ(rendering_stream.references(), 1);
        list.frame_begin(0);
        list.apply_effect(0);
        list.frame_ready(0);
        // 77 is what the test effector returns from finish, so the value is passed through and not
        // replaced by the list.
        EXPECT_EQ(list.finish_effect(0), 77);
        // Four begins for the four calls above, then the rest in the order called, apply before
        // frame_ready: the list passes calls on and does not sort them.
        EXPECT_EQ(log(), "begin(null,stream) begin(null,stream) begin(null,stream) begin(null,stream) frame_begin apply "
                         "frame_ready finish ");
    }
    // Read after the list has gone, which works because the fixture's handle keeps the library
    // loaded. "released " has nine characters with its space.
    EXPECT_EQ(log().substr(log().size() - 9), "released ");
    EXPECT_EQ(rendering_stream.references(), 0);
    EXPECT_EQ(rendering.references(), 0);
    EXPECT_EQ(scene.references(), 0);
    EXPECT_EQ(host.live_blocks(), 1u); // only the id list's block remains
}

// prepare_effect accepts a stream from the rendering alone. prepare_effect_any goes on to the
// scene's store, but without a rendering interface it fails even though the store has a stream.
TEST_F(RegistryLoadedPlugin, prepare_needs_a_stream_and_the_any_form_looks_in_the_scene_too) {
    pb_Loaded_PLUGIN list(&host);
    list.append(effector_iid, good_effector_id, 0, ids);
    EXPECT_FALSE(list.prepare_effect(0));
    EXPECT_FALSE(list.prepare_effect_any(0));
    store.streams[good_effector_id] = &scene_stream;
    EXPECT_FALSE(list.prepare_effect(0));
    EXPECT_TRUE(list.prepare_effect_any(0));
    EXPECT_EQ(list.record_at(0)->settings_stream, &scene_stream);
    scene.rendering = nullptr;
    EXPECT_FALSE(list.prepare_effect_any(0));
    list.begin_effect_with_settings(0, nullptr); // no rendering interface: nothing
    // Just the one successful prepare reached the plug-in; the refused ones called nothing.
    EXPECT_EQ(log(), "begin(null,stream) ");
}

// Walks down the places settings may come from: the rendering's stream, then the scene's store,
// then a new stream if the user agrees. A refusal, or a scene without rendering, leaves the
// plug-in uncalled.
TEST_F(RegistryLoadedPlugin, effector_ask_opens_the_settings_or_asks_to_create_them) {
    pb_Loaded_PLUGIN list(&host);
    list.append(effector_iid, good_effector_id, 0, ids);
    list.append(attribute_iid, good_attribute_id, 0, ids);
    host.clear_records();

    list.effector_ask(1); // an attribute record: nothing, not even loaded
    EXPECT_EQ(list.record_at(1)->loaded, 0);

    rendering.streams[good_effector_id] = &rendering_stream;
    list.effector_ask(0);
    EXPECT_EQ(log(), "ask(stream) ");
    // With the rendering empty, the stream in the store is used, still without a question.
    rendering.streams.clear();
    store.streams[good_effector_id] = &scene_stream;
    list.effector_ask(0);
    EXPECT_EQ(log(), "ask(stream) ask(stream) ");
    store.streams.clear();
    EXPECT_TRUE(host.boxes.empty());

    const std::string question =
        "Dont select 'Good effector' at effector menu in redering option! May I create effector setting by TOLVEX?";
    // The user declines: the box is shown, yet nothing is created and the log does not grow.
    host.box_answers = {false};
    list.effector_ask(0);
    EXPECT_EQ(host.boxes, (std::vector<test_host::box>{{question, true}}));
    EXPECT_TRUE(store.create_calls.empty());
    // A global switch for the language of the texts, turned back right after the call because
    // other tests compare English texts.
    english_texts = false;
    host.box_answers = {true};
    list.effector_ask(0);
    english_texts = true;
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text,
              "レンダリングオプションのエフェクタメニューで「Good effector」が選択されていません。TOLVEX独自でエフェクタ設定しますか？");
    // The plug-in id is passed for all three arguments.
    EXPECT_EQ(store.create_calls, (std::vector<int>{good_effector_id, good_effector_id, good_effector_id}));
    EXPECT_EQ(log(), "ask(stream) ask(stream) ask(stream) ");
    // The new stream has been handed to the plug-in's dialog and its reference given back.
    EXPECT_EQ(store.created.references(), 0);

    scene.rendering = nullptr;
    list.effector_ask(0);
    // The missing rendering is reported before the store is used, and no further box is asked for.
    EXPECT_EQ(host.messages, std::vector<std::string>{"fail to get_rendering_interface at effector_ask"});
    EXPECT_EQ(store.references(), 0);
}

TEST_F(RegistryLoadedPlugin, attribute_ask_shape_passes_the_active_shape) {
    pb_Loaded_PLUGIN list(&host);
    list.append(attribute_iid, good_attribute_id, 0, ids);
    list.append(effector_iid, good_effector_id, 0, ids);
    // The wrong kind of record is refused before loading, as the next line shows.
    list.attribute_ask_shape(1); // not an attribute: nothing
    EXPECT_EQ(list.record_at(1)->loaded, 0);
    list.attribute_ask_shape(0);
    EXPECT_EQ(log(), "ask_shape(shape) ");
    EXPECT_EQ(shape.references(), 0); // borrowed, not released
    // Effector calls on the attribute record do nothing.
    list.apply_effect(0);
    EXPECT_FALSE(list.prepare_effect(0));
    EXPECT_EQ(list.finish_effect(0), 0);
    EXPECT_EQ(log(), "ask_shape(shape) ");
}

TEST_F(RegistryLoadedPlugin, destroying_unloaded_records_frees_only_the_block) {
    // Counted first because the id list already holds a block of its own.
    const size_t before = host.live_blocks();
    {
        pb_Loaded_PLUGIN list(&host);
        for (int i = 0; i < 70; ++i) list.append(effector_iid, good_effector_id, 0, ids);
        EXPECT_EQ(list.get_count(), 70u);
        // Seventy records still take one block, so growing must not leave an earlier block behind.
        EXPECT_EQ(host.live_blocks(), before + 1);
    }
    EXPECT_EQ(host.live_blocks(), before);
    // Appending does not load, so there was no component to release.
    EXPECT_EQ(log(), "");
}

// A plug-in that faults in a call comes back as host_error (or a failed load), and every
// reference the call took on the host's objects is given back, as is the plug-in's own component.
TEST_F(RegistryLoadedPlugin, a_fault_in_each_plugin_call_leaves_no_reference_held) {
    // One plug-in that faults in one particular call. The libraries differ in where they fault,
    // and the function pointer makes the list reach that place; the lambdas capture nothing and so
    // convert to it.
    struct fault_case {
        const char* library;
        int plugin_id;
        bool settings_in_rendering; // else in the scene's effector streams
        // Faults while using a component must reach the caller, whereas a fault while creating it
        // turns into load returning false, as in the last case.
        bool throws;                // host_error, else a failed load
        void (*call)(pb_Loaded_PLUGIN&);
    };
    const fault_case cases[] = {
        {"tp_ask_faults", 0x51001200, true, true, [](pb_Loaded_PLUGIN& l) { l.effector_ask(0); }},
        {"tp_ask_faults", 0x51001200, false, true, [](pb_Loaded_PLUGIN& l) { l.effector_ask(0); }},
        {"tp_begin_faults", 0x51001100, false, true, [](pb_Loaded_PLUGIN& l) { (void)l.prepare_effect_any(0); }},
        {"tp_begin_faults", 0x51001100, true, true, [](pb_Loaded_PLUGIN& l) { (void)l.prepare_effect(0); }},
        {"tp_begin_faults", 0x51001100, true, true, [](pb_Loaded_PLUGIN& l) { l.begin_effect_with_settings(0, nullptr); }},
        {"tp_apply_faults", 0x51000b00, true, true, [](pb_Loaded_PLUGIN& l) { l.apply_effect(0); }},
        {"tp_create_stores_faults", 0x51001300, true, false, [](pb_Loaded_PLUGIN& l) { EXPECT_FALSE(l.load(0)); }},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + (c.settings_in_rendering ? ", rendering stream" : ", scene stream"));
        // A handle of the test's own, so that the log can still be read once the list has unloaded
        // its copy.
        auto own = platform::load_library(test_plugin(c.library).c_str());
        ASSERT_NE(own, nullptr);
        auto library_log = reinterpret_cast<log_fn>(platform::find_export(own, "test_call_log"));
        reinterpret_cast<clear_fn>(platform::find_export(own, "test_clear_log"))();
        // The fixture is shared by all cases, so a stream left from the previous one could be
        // found in the wrong place.
        rendering.streams.clear();
        store.streams.clear();
        (c.settings_in_rendering ? rendering.streams : store.streams)[c.plugin_id] = &rendering_stream;
        // Some libraries appear in several cases and are then listed repeatedly; the entries are
        // equal, so it does not matter which is matched.
        ids.append(effector_iid, 0, c.plugin_id, 7, c.library, 0, test_plugin(c.library).c_str(), 0);
        {
            pb_Loaded_PLUGIN list(&host);
            list.append(effector_iid, c.plugin_id, 0, ids);
            bool thrown = false;
            try {
                c.call(list);
            } catch (const host_error&) {
                thrown = true;
            }
            EXPECT_EQ(thrown, c.throws);
            // Checked while the list still exists: these were borrowed for the call and must be
            // back despite the fault. The settings stream may be kept in the record, so it is
            // checked after the list is destroyed.
            EXPECT_EQ(scene.references(), 0);
            EXPECT_EQ(rendering.references(), 0);
            EXPECT_EQ(store.references(), 0);
        }
        EXPECT_EQ(rendering_stream.references(), 0);
        EXPECT_EQ(scene.references(), 0);
        // The component was given back: made, then released exactly once.
        const std::string calls = library_log();
        // A log shorter than nine characters makes the start position wrap and substr throw, so an
        // empty log fails the test as well.
        EXPECT_EQ(calls.substr(calls.size() - 9), "released ") << calls;
        platform::free_library(own);
    }
}

#if defined(_WIN32)
TEST_F(RegistryLoadedPlugin, decorated_only_exports_are_found_under_their_plain_names) {
    ids.append(effector_iid, 0, 0x51000f00, 9, "Decorated", 0, test_plugin("tp_decorated").c_str(), 0);
    pb_Loaded_PLUGIN list(&host);
    list.append(effector_iid, 0x51000f00, 0, ids);
    // The number after @ is the size of the arguments in bytes: five arguments of 4 bytes each
    // make 20. The three arguments of get_id make 12.
    ASSERT_TRUE(list.load(0)); // create_interface is exported only as _create_interface@20
    auto module = list.record_at(0)->module;
    // The plain name must fail in the system's own lookup, otherwise the next check would not show
    // that the decorated search found it.
    EXPECT_EQ(platform::find_export(module, "get_response_to_TOLVEX"), nullptr);
    EXPECT_EQ(list.get_function(0, "get_response_to_TOLVEX"),
              platform::find_export(module, "_get_response_to_TOLVEX@12"));
    EXPECT_NE(list.get_function(0, "get_response_to_TOLVEX"), nullptr);
    // The smallest decoration wins: _probe@4 before _probe@12.
    using probe_fn = int(__attribute__((stdcall))*)(int);
    // The type takes one int, 4 bytes, and so fits _probe@4. With stdcall the callee clears the
    // stack, so calling the @12 function through it would leave the stack wrong.
    auto probe = reinterpret_cast<probe_fn>(GET_Extern_Function(module, "probe"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(0), 8);
    // The third argument limits the decoration tried: with 3, neither @4 nor @12 is reached.
    EXPECT_EQ(GET_Extern_Function(module, "probe", 3), nullptr); // 4 is above the bound
    EXPECT_EQ(GET_Extern_Function(module, "get_id"), platform::find_export(module, "_get_id@12"));
}
#endif

} // namespace
