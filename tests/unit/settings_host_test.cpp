// Records, kept dialog values and the settings dialogs with the reference host's own scene,
// streams and dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controller/controls.h"
#include "core/host_application.h"
#include "settings/controller_settings.h"
#include "settings/records.h"
#include "settings/settings_dialogs.h"
#include "settings/work_paths.h"
#include "unit/support/settings_fakes.h"

using namespace tolvex;
namespace fs = std::filesystem;
namespace rh = reference_host;

namespace {

// Runs the settings records, the kept dialog values and the settings dialogs against the reference
// host instead of small fakes. Each test gets its own temporary folder, a host started on that
// folder and work paths built from it, in that order. Dialog answers are queued in io before the
// code that opens the dialog runs, and what they changed is then read back from the scene, from
// the kept settings or from the global switches. Calling start_host again stands for a second
// program run on the same folder, so what survives it must have been stored there.
class SettingsWithHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps tests of one run apart. A folder left by an interrupted run could
        // have the same name, so it is deleted before the host can read kept values from it.
        folder = fs::temp_directory_path() /
                 ("tolvex-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        io.quiet = true;
        start_host();
        init_work_paths((folder.string() + platform::path_separator).c_str());
    }
    void TearDown() override {
        host.reset();
        fs::remove_all(folder);
    }
    void start_host() {
        // The old host has to be gone before the new one is built. Plain assignment would
        // construct the second host first and have two hosts on one folder.
        host.reset();
        host = std::make_unique<rh::host_application>(folder.string(), io);
        // host_app is a plain pointer into host, so it must be set again after each start or it
        // would point at the destroyed host.
        host_app = host.get();
        host_version = host->get_version();
    }
    scene_interface* scene() { return host->scene(); }
    void answer_ok(std::map<int, std::string> items) { io.queue(rh::answer{rh::answer_kind::ok, std::move(items), {}}); }
    void answer_cancel() { io.queue(rh::answer{rh::answer_kind::cancel, {}, {}}); }
    // Gives 0 for an absent stream as well as for an empty one. The lookup uses find, so asking
    // for a size does not create a stream.
    size_t stream_size(int id) {
        auto& streams = host->scene()->attribute_streams();
        auto it = streams.find(id);
        return it == streams.end() ? 0 : it->second->content().size();
    }

    settings_test::settings_globals globals;
    fs::path folder;
    rh::interaction io;
    std::unique_ptr<rh::host_application> host;
};

TEST_F(SettingsWithHost, RecordsSurviveASavedAndReopenedScene) {
    effector_selection_record e = initial_effector_record(scene());
    e.slot_position[2] = 3;
    e.slot_plugin_id[2] = 0x51000001;
    e.settings.mode = 1;
    e.settings.step = 0.75f;
    e.specify_movie_file = true;
    copy_text(e.record_folder, "K:/chain/");
    write_effector_record(scene(), e);

    section_settings_record s = initial_section_record(scene(), 2);
    s.specify_work_folder = true;
    // The conversion in the folder shows that the text is stored and read as data and is not taken
    // as a format.
    copy_text(s.work_folder, "K:/two/%s/");
    s.settings.total_frames = 48;
    EXPECT_TRUE(write_section_record(scene(), s, section_record_id_base + 2));
    // 31 ints, a float and 299 bytes; 11 ints, a float and 527 bytes
    EXPECT_EQ(stream_size(effector_record_id), 427u);
    EXPECT_EQ(stream_size(section_record_id_base + 2), 575u);
    EXPECT_TRUE(write_section_record(scene(), s, section_record_id_base + 2));
    EXPECT_EQ(stream_size(section_record_id_base + 2), 575u); // rewritten, not grown

    const std::string file = (folder / "kept.scene").string();
    host->scene()->save_file(file);
    // The new scene has no record of section 2, so the values checked after open_scene can have
    // come only from the file.
    host->new_scene();
    EXPECT_FALSE(read_section_record(scene(), s, section_record_id_base + 2));
    host->open_scene(file);

    effector_selection_record e2 = initial_effector_record(scene());
    ASSERT_TRUE(read_effector_record(scene(), e2));
    EXPECT_TRUE(slot_holds_effector(e2, 2));
    EXPECT_EQ(e2.slot_plugin_id[2], 0x51000001);
    EXPECT_EQ(e2.settings.mode, 1);
    EXPECT_EQ(e2.settings.step, 0.75f);
    EXPECT_TRUE(e2.specify_movie_file);
    EXPECT_STREQ(e2.record_folder, "K:/chain/");

    section_settings_record s2 = section_record(scene(), 2);
    EXPECT_TRUE(s2.specify_work_folder);
    EXPECT_STREQ(s2.work_folder, "K:/two/%s/");
    EXPECT_EQ(s2.settings.total_frames, 48);
    EXPECT_STREQ(s2.movie_file, default_movie_path(2).c_str());
    // A stored section 2 must not answer for section 3, which has its own id.
    section_settings_record s3 = initial_section_record(scene(), 3);
    EXPECT_FALSE(read_section_record(scene(), s3, section_record_id_base + 3));
    EXPECT_EQ(stream_size(section_record_id_base + 2), 575u);
}

TEST_F(SettingsWithHost, ControllerSettingsAndLayoutKeptAcrossHostRuns) {
    effector_selection_record r = initial_effector_record(scene());
    r.settings.mode = 1;
    r.settings.rows = 6;
    r.settings.frame_rate = 25;
    r.settings.time_code = true;
    r.specify_work_folder = true;
    copy_text(r.record_folder, "L:/defaults 100%/");
    write_controller_settings(scene(), r, controller_settings_id);
    wide_mode = 2;
    write_preference();

    start_host(); // a new run of the host on the same application folder
    // Cleared so that the 2 expected below has to come from what the first run kept.
    wide_mode = 0;
    read_preference();
    EXPECT_EQ(wide_mode, 2);
    effector_selection_record back;
    read_controller_settings(scene(), back, controller_settings_id);
    EXPECT_EQ(back.settings.mode, 1);
    EXPECT_EQ(back.settings.rows, 6);
    EXPECT_EQ(back.settings.frame_rate, 25);
    EXPECT_TRUE(back.settings.time_code);
    EXPECT_TRUE(back.specify_work_folder);
    EXPECT_STREQ(back.record_folder, "L:/defaults 100%/");
    // A new section record copies the folder from the controller settings but not its tick, so the
    // section starts on the default folder.
    section_settings_record s = initial_section_record(scene(), 0);
    EXPECT_STREQ(s.work_folder, "L:/defaults 100%/");
    EXPECT_FALSE(s.specify_work_folder);
    EXPECT_TRUE(io.messages().empty());
}

TEST_F(SettingsWithHost, DefaultsDialogWithQueuedAnswers) {
    // Initialize first: shown again, nothing stored
    answer_ok({{5, "40"}, {23, "on"}});
    // then animation, 12 rows, handling 0: stored and written to the scene's animation settings
    answer_ok({{0, "1"}, {5, "12"}, {21, "on"}});
    host->scene()->animation().rows = 1;
    edit_defaults(scene());
    // Both answers used and none missing means the dialog was shown exactly twice.
    EXPECT_TRUE(io.pending().empty());
    EXPECT_FALSE(io.has_unanswered());
    EXPECT_EQ(host->scene()->animation().rows, 12);
    effector_selection_record r;
    read_controller_settings(scene(), r, controller_settings_id);
    EXPECT_EQ(r.settings.mode, 1);
    EXPECT_EQ(r.settings.rows, 12);
    EXPECT_TRUE(r.specify_work_folder);
    EXPECT_STREQ(r.record_folder, base_work_folder);

    // handling 2: the dialog comes back with the scene's values, the scene is not written
    answer_ok({{5, "99"}, {16, "2"}});
    // Handling 2 brings the dialog back, so a cancel is needed to end the loop. The 99 rows were
    // stored before that and the cancel does not undo them, while the scene keeps its 12.
    answer_cancel();
    edit_defaults(scene());
    EXPECT_EQ(host->scene()->animation().rows, 12);
    read_controller_settings(scene(), r, controller_settings_id);
    EXPECT_EQ(r.settings.rows, 99);
}

TEST_F(SettingsWithHost, SettingsButtonAndWarningOptions) {
    settings_test::fake_services services;
    work_folder_button_class folder_button(&services, 61, host.get(), section_work_folder[1], section_record_id_base + 1, 1);
    // The settings button finds the folder button of its section through this table. That is how
    // label 61 changes although only button 60 is handled.
    section_folder_buttons[1] = &folder_button;
    but_TOLVEX_pref_button_class button(&services, 60, host.get(), section_record_id_base + 1, 1);

    host->scene()->rendering().set_keep_z(false);
    host->scene()->set_modified(false);
    // The menu choice decides what handle opens: 0 the settings of the section, 1 the warning
    // options.
    services.menu_choice = 0;
    answer_ok({{5, "7"}, {21, "off"}});
    button.handle();
    EXPECT_TRUE(host->scene()->rendering().get_keep_z());
    EXPECT_EQ(section_record(scene(), 1).settings.rows, 7);
    EXPECT_EQ(services.label[61], "use default folder");

    services.menu_choice = 1;
    // An item without an answer keeps the value shown, so warn_camera stays true.
    answer_ok({{1, "off"}, {5, "off"}});
    button.handle();
    EXPECT_FALSE(warn_scene_file);
    EXPECT_TRUE(warn_camera);
    EXPECT_FALSE(warn_camera_at_rendering);
    // shown from the switches again, whatever the host kept
    warn_scene_file = true;
    // An empty OK returns the dialog as it was shown. If it were filled from the host's kept
    // values, warn_scene_file would go back to the false stored by the previous answer.
    answer_ok({});
    button.handle();
    EXPECT_TRUE(warn_scene_file);
    EXPECT_FALSE(warn_camera_at_rendering);
    EXPECT_FALSE(io.has_unanswered());
}

} // namespace
