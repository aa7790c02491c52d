// The controller settings dialog, the settings dialogs' loops, the warning options and the
// settings button's handler, against the in-test host of settings_test_fakes.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/controls.h"
#include "settings/controller_settings.h"
#include "settings/records.h"
#include "settings/settings_dialogs.h"
#include "settings/work_paths.h"
#include "unit/support/settings_fakes.h"

using namespace tolvex;
using settings_test::dialog_answer;

namespace {

// Item ids of the settings dialogs (one less than in the controller settings dialog).
// clang-format off
enum { d_mode = 0, d_object = 4, d_rows = 5, d_total = 7, d_step = 11, d_rate = 12, d_sequence = 13,
       // The offset comes from the "version" item that the controller settings dialog has at 0. So
       // d_rows = 5 is stored there as item 6, d_sequence = 13 as 14 and d_specify_folder = 21 as
       // 22. Tests use these names for showings and answers, and the plain higher numbers for the
       // host's kept controller values. d_reset comes right after the 23 common items, 0 to 22.
       d_handling = 16, d_save_images = 17, d_movie = 18, d_specify_folder = 21, d_reset = 23 };
// clang-format on

class SettingsDialogs : public ::testing::Test {
protected:
    // The code under test finds the scene, the host and the folder buttons through globals, so
    // each test first points them at this fixture's own objects.
    void SetUp() override {
        host.scene = &scene;
        host_app = &host;
        init_work_paths(settings_test::native("BASE\\").c_str());
        default_folder_button = &default_button;
        // The globals get plain pointers; the fixture keeps ownership and must outlive their use.
        for (int s = 0; s < section_count; ++s) section_folder_buttons[s] = section_buttons[s].get();
    }
    // Runs after each test as a common check that the code gave back what it took. A dialog,
    // scene, stream, animation or rendering reference that was not released shows up here, also on
    // cancelled and failing paths.
    void TearDown() override {
        // A leftover answer means that a dialog was shown fewer times than the test planned.
        EXPECT_TRUE(host.answers.empty()) << "answers left over";
        EXPECT_EQ(host.dialog_refs(), 0);
        EXPECT_EQ(scene.references(), 0);
        EXPECT_EQ(scene.stream_refs(), 0);
        EXPECT_EQ(scene.animation.references(), 0);
        EXPECT_EQ(scene.rendering.references(), 0);
    }
    // Takes an item id of the controller settings dialog. Indexing adds an empty entry when
    // nothing was stored, so a test that nothing was kept has to use count() or empty() instead.
    double kept(int item) { return host.kept[controller_settings_id][item].number; }
    // The values of the nth showing, counted from 0. at() throws for a showing that did not take
    // place, so most tests check the number of showings first.
    const settings_test::item_values& shown(size_t n) { return host.shown.at(n).values; }

    // Members are constructed in this order and destroyed in reverse: globals comes first and goes
    // last, and the scene and the buttons are built on a host and services that already exist.
    settings_test::settings_globals globals;
    settings_test::fake_host host;
    settings_test::fake_scene scene{&host};
    settings_test::fake_services services;
    // The 40 is the key under which the fake services record this button's label, help and
    // refreshes. The last argument is -1 here and the section's index for the buttons below.
    work_folder_button_class default_button{&services, 40, &host, default_work_folder, controller_settings_id, -1};
    // Section s has control id 50 + s, so label[52] belongs to section 2. The list needs one entry
    // per section: a missing one would leave a null pointer, which SetUp would then install.
    std::unique_ptr<work_folder_button_class> section_buttons[section_count] = {
        std::make_unique<work_folder_button_class>(&services, 50, &host, section_work_folder[0], section_record_id_base, 0),
        std::make_unique<work_folder_button_class>(&services, 51, &host, section_work_folder[1], section_record_id_base + 1, 1),
        std::make_unique<work_folder_button_class>(&services, 52, &host, section_work_folder[2], section_record_id_base + 2, 2),
        std::make_unique<work_folder_button_class>(&services, 53, &host, section_work_folder[3], section_record_id_base + 3, 3),
        std::make_unique<work_folder_button_class>(&services, 54, &host, section_work_folder[4], section_record_id_base + 4, 4),
        std::make_unique<work_folder_button_class>(&services, 55, &host, section_work_folder[5], section_record_id_base + 5, 5),
    };
};

// The time code choice depends on the host's version, and not simply on its being new enough:
// 35500 and 36081 offer it, 36000 and 36035 do not. Without it the English text keeps its last
// slash, while the Japanese one has none.
TEST_F(SettingsDialogs, SettingsItemsInBothLanguages) {
    struct lang_case {
        bool english;
        int version;
        const char* sequence;
    } cases[] = {{true, 36081, "Sequence/Frames/Time code"},
                 {true, 36000, "Sequence/Frames/"},
                 {false, 35500, "シーケンス/フレーム/タイムコード"},
                 {false, 36035, "シーケンス/フレーム"}};
    for (const lang_case& c : cases) {
        english_texts = c.english;
        host_version = c.version;
        settings_test::fake_dialog dialog(&host, 0);
        // Starting at 5 rather than 0 shows that the items are numbered from the caller's counter.
        // 23 items take the ids 5 to 27, and the counter is left at 28 for whatever the caller
        // appends next.
        int next = 5;
        append_settings_items(&dialog, next);
        EXPECT_EQ(next, 28);
        ASSERT_EQ(dialog.items.size(), 23u);
        EXPECT_EQ(dialog.items.begin()->first, 5);
        EXPECT_EQ(dialog.items[5 + 13].first, dialog_item_kind::choice);
        EXPECT_EQ(dialog.items[5 + 13].second, c.sequence);
        EXPECT_EQ(dialog.items[5 + 11].first, dialog_item_kind::real_number);
        EXPECT_EQ(dialog.items[5 + 1].first, dialog_item_kind::group_begin);
        EXPECT_EQ(dialog.items[5 + 2].first, dialog_item_kind::group_end);
        // The item that closes a group repeats the title of the one that opens it. The texts of 3
        // and 19, and of 20 and 22, pair up in the same way.
        EXPECT_EQ(dialog.items[5 + 1].second, dialog.items[5 + 2].second);
        EXPECT_EQ(dialog.items[5 + 19].second, dialog.items[5 + 3].second);
        EXPECT_EQ(dialog.items[5 + 22].second, dialog.items[5 + 20].second);
        // The first part of a choice's text is its title and the parts after it are its values
        // from 0, so mode 0 is the still picture and mode 1 the animation. In the handling choice
        // below, 0 is TOLVEX's own setting, 1 writes the animation setting and 2 reads it.
        EXPECT_EQ(dialog.items[5 + 0].second, c.english ? "Mode/Still Picture/Animation" : "動作モード/静止画/アニメーション");
        EXPECT_EQ(dialog.items[5 + 21].second, c.english ? "Specify work folder" : "ワークフォルダを指定");
        EXPECT_EQ(dialog.items[5 + 16].second,
                  c.english ? "How to deal this/to TOLVEX setting/is writen to Animation setting/is read from Animation setting"
                            : "この設定の扱い/TOLVEX独自/アニメーション設定に書込/アニメーション設定から読込");
    }
}

// The record starts from initial_effector_record, which takes its animation values from the scene,
// hence the 120 frames. With nothing kept by the host, the dialog leaves these values as they are.
TEST_F(SettingsDialogs, ControllerSettingsWithNothingKeptAreTheInitialRecord) {
    effector_selection_record r;
    read_controller_settings(&scene, r, controller_settings_id);
    const effector_selection_record initial = initial_effector_record(&scene);
    EXPECT_EQ(r.settings.rows, initial.settings.rows);
    EXPECT_EQ(r.settings.total_frames, 120);
    EXPECT_EQ(r.settings.mode, 0);
    EXPECT_FALSE(r.specify_work_folder || r.save_image_files || r.specify_movie_file);
    EXPECT_STREQ(r.record_folder, base_work_folder);
    ASSERT_FALSE(host.dialogs.empty());
    const auto& d = *host.dialogs.front();
    EXPECT_EQ(d.dialog_id, controller_settings_id);
    EXPECT_EQ(d.title, "TOLVEX");
    // The version item, the 23 common items and the folder text: 1 + 23 + 1 = 25, with ids 0 to
    // 24.
    EXPECT_EQ(d.items.size(), 25u);
    EXPECT_EQ(d.items.at(0).second, "version");
    EXPECT_EQ(d.items.at(24).first, dialog_item_kind::text);
    EXPECT_EQ(d.items.at(24).second, "Work folder");
    EXPECT_TRUE(host.kept.empty()); // reading stores nothing
}

// The values chosen differ from those the fake scene supplies, such as 8 rows against 2, so a
// field that was not carried through the host's storage would be noticed.
TEST_F(SettingsDialogs, ControllerSettingsRoundTrip) {
    effector_selection_record r = initial_effector_record(&scene);
    r.settings.mode = 1;
    r.settings.rows = 8;
    r.settings.end_frame = 99;
    r.settings.step = 0.25f;
    r.settings.time_code = true;
    r.settings.unlabelled_setting = 42; // has no item: not carried
    r.save_image_files = true;
    r.specify_work_folder = true;
    // The percent signs have to come back unchanged, which shows that the folder is handled as
    // plain text and not as a format.
    copy_text(r.record_folder, "F:/%s%n/");
    write_controller_settings(&scene, r, controller_settings_id);
    EXPECT_FALSE(host.kept[controller_settings_id].count(0)); // the version item is not written
    // Item 14 is the sequence choice, where 1 stands for the time code. Item 17, the handling
    // choice, is stored as 0 because the record has no field to carry it.
    EXPECT_EQ(kept(14), 1);
    EXPECT_EQ(kept(17), 0);

    // A fresh record, so what is compared below can come only from the host's storage or the
    // scene.
    effector_selection_record back;
    read_controller_settings(&scene, back, controller_settings_id);
    EXPECT_EQ(back.settings.mode, 1);
    EXPECT_EQ(back.settings.rows, 8);
    EXPECT_EQ(back.settings.end_frame, 99);
    // 0.25 has an exact binary form, so the exact comparison holds after the trip through the
    // host's double.
    EXPECT_EQ(back.settings.step, 0.25f);
    EXPECT_TRUE(back.settings.time_code);
    EXPECT_EQ(back.settings.unlabelled_setting, 7); // from the scene
    EXPECT_TRUE(back.save_image_files);
    EXPECT_FALSE(back.specify_movie_file);
    EXPECT_TRUE(back.specify_work_folder);
    EXPECT_STREQ(back.record_folder, "F:/%s%n/");
}

// The check works in both directions: a kept time code is not taken over when reading, and a time
// code set in the record is written as 0.
TEST_F(SettingsDialogs, TimeCodeOnlyWhereTheHostAllowsIt) {
    host_version = 36000;
    // The kept entry's second field is its number and the third its text. Item 14 is the sequence
    // choice.
    host.kept[controller_settings_id][14] = {true, 1, {}};
    effector_selection_record r;
    read_controller_settings(&scene, r, controller_settings_id);
    EXPECT_FALSE(r.settings.time_code);
    r.settings.time_code = true;
    write_controller_settings(&scene, r, controller_settings_id);
    EXPECT_EQ(kept(14), 0);
}

TEST_F(SettingsDialogs, LongKeptFolderIsCut) {
    // 400 characters are more than the record's folder field can hold.
    host.kept[controller_settings_id][24] = {true, 0, std::string(400, 'k')};
    effector_selection_record r;
    read_controller_settings(&scene, r, controller_settings_id);
    // path_size counts the terminating zero too, so path_size - 1 characters remain.
    EXPECT_EQ(std::string(r.record_folder), std::string(path_size - 1, 'k'));
}

// Reading goes by item id and stops at the first failure. Mode (1) and rows (6) come before the
// failing item 8 and are taken over; item 18 comes after it and is not reached, so
// save_image_files keeps its initial false. The record as it then stands is written back over what
// the host kept.
TEST_F(SettingsDialogs, ReadErrorRewritesWhatWasRead) {
    auto& k = host.kept[controller_settings_id];
    k[1] = {true, 1, {}};
    k[6] = {true, 9, {}};
    k[8] = {true, 500, {}};
    k[18] = {true, 1, {}};
    // Item 8 is the total frame count. The 500 kept there must not reach the record.
    host.failing_gets = {8};
    effector_selection_record r;
    read_controller_settings(&scene, r, controller_settings_id);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "error at get_PLUGIN_attr");
    EXPECT_EQ(r.settings.mode, 1);
    EXPECT_EQ(r.settings.rows, 9);
    EXPECT_EQ(r.settings.total_frames, 120); // not read: the initial value
    EXPECT_FALSE(r.save_image_files);
    // the dialog now keeps the record as it was read
    EXPECT_EQ(kept(8), 120);
    // The kept 1 is overwritten with the false that the record still had when reading stopped.
    EXPECT_EQ(kept(18), 0);
    EXPECT_EQ(kept(6), 9);
}

// Covers both directions, then a host version without time code, then a scene that has no
// animation settings.
TEST_F(SettingsDialogs, AnimationSettingsMoveBetweenRecordAndScene) {
    settings_block b;
    EXPECT_TRUE(animation_settings_from_scene(&scene, b));
    EXPECT_EQ(b.rows, 2);
    EXPECT_EQ(b.leading_frames, 3);
    EXPECT_EQ(b.trailing_frames, 4);
    EXPECT_EQ(b.start_frame, 5);
    EXPECT_EQ(b.end_frame, 25);
    EXPECT_EQ(b.unlabelled_setting, 7);
    EXPECT_EQ(b.step, 0.5f);
    EXPECT_EQ(b.frame_rate, 24);
    EXPECT_EQ(b.total_frames, 120);
    EXPECT_TRUE(b.object && b.time_code && b.drop_frame);
    EXPECT_FALSE(b.auto_scaling);

    b.rows = 30;
    b.total_frames = 60;
    b.auto_scaling = true;
    b.time_code = false;
    EXPECT_TRUE(animation_settings_to_scene(&scene, b));
    // The exact order of the setter calls is part of the check: the frame count comes after the
    // leading frames and before the trailing ones, and auto scaling is set last. "+scaling" shows
    // that the record's auto_scaling also goes along with the frame count. The time code setter is
    // called here even though its value is false.
    const std::vector<std::string> order = {"rows", "leading", "frame_count+scaling", "trailing", "start", "end",
                                            "unlabelled", "step", "frame_rate", "object", "time_code",
                                            "drop_frame", "auto_scaling"};
    EXPECT_EQ(scene.setter_log, order);
    EXPECT_EQ(scene.values.rows, 30);
    EXPECT_EQ(scene.frame_count, 60);
    EXPECT_FALSE(scene.values.time_code);

    host_version = 36000;
    scene.setter_log.clear();
    b.time_code = true;
    animation_settings_to_scene(&scene, b);
    // On this version the setter is skipped altogether, so the scene keeps the false from the
    // earlier write although the record says true.
    EXPECT_EQ(std::count(scene.setter_log.begin(), scene.setter_log.end(), "time_code"), 0);
    EXPECT_FALSE(scene.values.time_code);
    EXPECT_TRUE(animation_settings_from_scene(&scene, b));

    scene.has_animation = false;
    scene.setter_log.clear();
    // Without animation settings nothing is written, not even the frame count, and the caller
    // learns it from the result.
    EXPECT_FALSE(animation_settings_to_scene(&scene, b));
    EXPECT_TRUE(scene.setter_log.empty());
    b.mode = 1;
    // A failed read still fills the animation fields, with defaults of its own: the 30 rows and 60
    // frames set above become 5 and 300.
    EXPECT_FALSE(animation_settings_from_scene(&scene, b));
    EXPECT_EQ(b.rows, 5);
    EXPECT_EQ(b.total_frames, 300);
    EXPECT_EQ(b.mode, 1); // not an animation field
}

TEST_F(SettingsDialogs, DefaultsInitializeReopensWithoutStoring) {
    host.kept[controller_settings_id][6] = {true, 9, {}};
    host.kept[controller_settings_id][22] = {true, 1, {}};
    // An answer holds whether the dialog is confirmed, then the numbers and the texts the user
    // enters by item id. The 44 rows entered together with the reset must be lost: the
    // confirmation only reopens the dialog, and the second one stores.
    host.answers = {dialog_answer{true, {{d_reset, 1}, {d_rows, 44}}, {}}, dialog_answer{true, {}, {}}};
    edit_defaults(&scene);
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0].title, "Default setting for new scene");
    EXPECT_EQ(host.shown[0].items.at(d_reset).second, "Initialize");
    // The first showing has the kept values, 9 rows and the folder flag, while the reset button
    // and the handling choice start at 0.
    EXPECT_EQ(shown(0).at(d_rows).number, 9);
    EXPECT_EQ(shown(0).at(d_specify_folder).number, 1);
    EXPECT_EQ(shown(0).at(d_reset).number, 0);
    EXPECT_EQ(shown(0).at(d_handling).number, 0);
    // the second showing has the installed values: the scene's animation, no flags
    EXPECT_EQ(shown(1).at(d_rows).number, 2);
    EXPECT_EQ(shown(1).at(d_specify_folder).number, 0);
    // only the second confirmation was stored
    EXPECT_EQ(kept(6), 2);
    EXPECT_EQ(kept(22), 0);
    // The reset also replaces the folder, which the dialog itself has no field to show.
    EXPECT_EQ(host.kept[controller_settings_id][24].text, std::string(base_work_folder));
}

// Clearing the flag drops the kept folder in the stored settings, in the global and on the button
// alike.
TEST_F(SettingsDialogs, DefaultsWithoutOwnFolderUseTheBaseFolder) {
    host.kept[controller_settings_id][22] = {true, 1, {}};
    host.kept[controller_settings_id][24] = {true, 0, "G:/mine/"};
    // Puts the old folder in use beforehand, so the comparison with the base folder proves that
    // the global was changed.
    copy_text(default_work_folder, "G:/mine/");
    host.answers = {dialog_answer{true, {{d_specify_folder, 0}}, {}}};
    edit_defaults(&scene);
    EXPECT_EQ(host.kept[controller_settings_id][24].text, std::string(base_work_folder));
    EXPECT_STREQ(default_work_folder, base_work_folder);
    // The label leaves off the folder's closing separator; the help text below has the path in
    // full.
    EXPECT_EQ(services.label[40], "BASE");
    EXPECT_EQ(services.help[40], "default work folder for new scene " + std::string(base_work_folder) + "  ");
    // One refresh for one confirmed dialog.
    EXPECT_EQ(services.refreshed[40], 1);
}

// With the flag set, the folder already kept as item 24 stays and becomes the one in use. The
// answer carries only the flag, so the path can come only from storage.
TEST_F(SettingsDialogs, DefaultsKeepTheirOwnFolder) {
    host.kept[controller_settings_id][24] = {true, 0, "G:/mine/"};
    host.answers = {dialog_answer{true, {{d_specify_folder, 1}}, {}}};
    edit_defaults(&scene);
    EXPECT_EQ(host.kept[controller_settings_id][24].text, "G:/mine/");
    EXPECT_STREQ(default_work_folder, "G:/mine/");
}

// In animation mode the handling choice decides what follows the storing. With 0 the rows go to
// the scene and the dialog closes; with 1 they go to the scene and the dialog reopens; with 2 the
// scene is left alone and the dialog reopens with the scene's values.
TEST_F(SettingsDialogs, DefaultsHandlingChoice) {
    // clang-format off
    struct row {
        int mode, handling;
        size_t showings;       // the dialog is shown this often (the last answer cancels)
        bool written_to_scene; // the dialog's rows reach the scene
    } rows[] = {
        {0, 0, 1, false}, {0, 1, 1, false}, {0, 2, 1, false}, // still picture: closes on confirmation
        {1, 0, 1, true},  {1, 1, 2, true},  {1, 2, 2, false},
    };
    // clang-format on
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " h " << r.handling);
        host.shown.clear();
        host.kept.clear();
        // The scene is reset for each row, since a 33 written by an earlier one would make a row
        // that writes nothing look wrong.
        scene.values = {};
        scene.values.rows = 2;
        // The casts are needed because an int variable may not be narrowed to double inside
        // braces.
        host.answers = {dialog_answer{true, {{d_mode, double(r.mode)}, {d_rows, 33}, {d_handling, double(r.handling)}}, {}}};
        // A reopened dialog needs a further answer; the cancel ends the loop. For the rows that
        // close at once it must be absent, or TearDown would report it as left over.
        if (r.showings == 2) host.answers.push_back(dialog_answer{false, {}, {}});
        edit_defaults(&scene);
        ASSERT_EQ(host.shown.size(), r.showings);
        EXPECT_EQ(scene.values.rows, r.written_to_scene ? 33 : 2);
        EXPECT_EQ(kept(6), 33); // stored at once in every case
        if (r.showings == 2) {
            // shown again with what the scene then holds, and the handling choice back at 0
            EXPECT_EQ(shown(1).at(d_rows).number, scene.values.rows);
            EXPECT_EQ(shown(1).at(d_handling).number, 0);
            EXPECT_EQ(shown(1).at(d_mode).number, 1);
        }
    }
}

// Uses count() on the host's storage, because kept() would itself create the entry whose absence
// is checked.
TEST_F(SettingsDialogs, CancelledDefaultsStoreNothing) {
    host.answers = {dialog_answer{false, {{d_rows, 33}}, {}}};
    edit_defaults(&scene);
    EXPECT_FALSE(host.kept.count(controller_settings_id));
    EXPECT_STREQ(default_work_folder, base_work_folder);
    EXPECT_EQ(services.label[40], "BASE");
}

// The answer changes only the rows and the movie flag. Both paths come back as they were stored,
// since the dialog edits the stored record rather than building a new one.
TEST_F(SettingsDialogs, SectionDialogStoresTheRecord) {
    // A section's record is stored under section_record_id_base plus its index, here 2.
    section_settings_record stored = initial_section_record(&scene, 2);
    stored.specify_work_folder = true;
    copy_text(stored.work_folder, settings_test::native("H:\\sec2\\").c_str());
    stored.specify_movie_file = true;
    copy_text(stored.movie_file, settings_test::native("H:\\sec2\\clip.mov").c_str());
    write_section_record(&scene, stored, section_record_id_base + 2);

    host.answers = {dialog_answer{true, {{d_rows, 12}, {d_movie, 1}}, {}}};
    edit_section_settings(&scene, section_record_id_base + 2, 2);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].title, "TOLVEX");
    EXPECT_EQ(host.shown[0].items.at(d_reset).second, "Read default setting");
    EXPECT_FALSE(shown(0).count(d_reset)); // item 23 is not set
    EXPECT_EQ(shown(0).at(d_specify_folder).number, 1);
    // Read again from the scene, so the checks cover what was really stored.
    section_settings_record back = section_record(&scene, 2);
    EXPECT_EQ(back.settings.rows, 12);
    EXPECT_TRUE(back.specify_work_folder);
    EXPECT_STREQ(back.work_folder, settings_test::native("H:\\sec2\\").c_str());
    EXPECT_STREQ(back.movie_file, settings_test::native("H:\\sec2\\clip.mov").c_str());
    // Besides the record, the section's global folder and its button follow the confirmed
    // settings.
    EXPECT_STREQ(section_work_folder[2], settings_test::native("H:\\sec2\\").c_str());
    EXPECT_EQ(services.label[52], settings_test::native("H:\\sec2"));
    EXPECT_EQ(services.refreshed[52], 1);
}

// The record gets a copy of the default folder's path, while the button says in words that the
// default is used instead of showing the path.
TEST_F(SettingsDialogs, SectionWithoutOwnFolderUsesTheDefault) {
    copy_text(default_work_folder, "J:/default/");
    host.answers = {dialog_answer{true, {{d_specify_folder, 0}}, {}}};
    edit_section_settings(&scene, section_record_id_base + 4, 4);
    EXPECT_STREQ(section_record(&scene, 4).work_folder, "J:/default/");
    EXPECT_STREQ(section_work_folder[4], "J:/default/");
    EXPECT_EQ(services.label[54], "use default folder");
    EXPECT_EQ(services.help[54], "use default work folder");
}

// Three different sources could supply the rows: 19 is the section's record, 6 the controller
// settings and 2 the scene. The second showing must have the 6, and the cancel must leave the 19
// stored.
TEST_F(SettingsDialogs, SectionReadDefaultsReopensWithoutStoring) {
    host.kept[controller_settings_id][6] = {true, 6, {}};
    section_settings_record stored = initial_section_record(&scene, 1);
    stored.settings.rows = 19;
    write_section_record(&scene, stored, section_record_id_base + 1);
    host.answers = {dialog_answer{true, {{d_reset, 1}}, {}}, dialog_answer{false, {}, {}}};
    edit_section_settings(&scene, section_record_id_base + 1, 1);
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(shown(0).at(d_rows).number, 19);
    EXPECT_EQ(shown(1).at(d_rows).number, 6); // the controller defaults
    EXPECT_EQ(section_record(&scene, 1).settings.rows, 19);
}

TEST_F(SettingsDialogs, SectionDialogOverADamagedRecord) {
    write_section_record(&scene, initial_section_record(&scene, 0), section_record_id_base);
    // Cuts the stored record from its full 539 bytes to 300, so that reading it runs out of data.
    scene.streams[section_record_id_base]->content.resize(300);
    // A confirmation without any change is enough to have the whole record written again.
    host.answers = {dialog_answer{true, {}, {}}};
    EXPECT_NO_THROW(edit_section_settings(&scene, section_record_id_base, 0));
    EXPECT_EQ(scene.streams[section_record_id_base]->content.size(), 539u); // stored whole again
}

// Each of the three dialogs is shown once and cancelled, so the showings are in the order of the
// calls below.
TEST_F(SettingsDialogs, JapaneseTitles) {
    english_texts = false;
    host.answers = {dialog_answer{false, {}, {}}, dialog_answer{false, {}, {}}, dialog_answer{false, {}, {}}};
    edit_defaults(&scene);
    edit_section_settings(&scene, section_record_id_base, 0);
    edit_warning_options(&scene);
    ASSERT_EQ(host.shown.size(), 3u);
    EXPECT_EQ(host.shown[0].title, "新規シーン用デフォルト設定を設定");
    EXPECT_EQ(host.shown[0].items.at(d_reset).second, "インストール時の初期状態にする");
    EXPECT_EQ(host.shown[1].title, "TOLVEX");
    EXPECT_EQ(host.shown[1].items.at(d_reset).second, "デフォルト設定を読み込む");
    EXPECT_EQ(host.shown[2].title, "TOLVEX 警告オプション設定");
    EXPECT_EQ(host.shown[2].items.at(5).second, "レンダリング時と異なるカメラ設定のとき警告");
}

TEST_F(SettingsDialogs, WarningOptions) {
    // Item 2 is the camera switch of the still picture group. The answer turns it off and leaves 1
    // and 5 as shown.
    host.answers = {dialog_answer{true, {{2, 0}}, {}}};
    edit_warning_options(&scene);
    ASSERT_EQ(host.shown.size(), 1u);
    const auto& d = host.shown[0];
    EXPECT_EQ(d.title, "TOLVEX Warning Options");
    EXPECT_EQ(host.dialogs.back()->dialog_id, warning_options_id);
    EXPECT_EQ(d.items.at(0).second, "Still Picture Rendering(render)");
    EXPECT_EQ(d.items.at(3).second, "Still Picture Rendering(render)");
    EXPECT_EQ(d.items.at(3).first, dialog_item_kind::group_end);
    EXPECT_EQ(d.items.at(1).second, "Different scene file");
    EXPECT_EQ(d.items.at(2).second, "Different camera setting");
    EXPECT_EQ(d.items.at(4).second, "Still Picture Effectoring(exe)");
    EXPECT_EQ(d.items.at(5).second, "Different camera setting at rendering");
    // The switches are items 1, 2 and 5; the others checked above are group titles. What was shown
    // is recorded before the answer applies, so item 2 still has 1 here. Each switch must also be
    // present in the dialog's second set of values.
    for (int id : {1, 2, 5}) {
        EXPECT_EQ(d.values.at(id).number, 1);
        EXPECT_EQ(host.dialogs.back()->also.at(id).number, 1);
    }
    EXPECT_TRUE(warn_scene_file);
    EXPECT_FALSE(warn_camera);
    EXPECT_TRUE(warn_camera_at_rendering);

    // shown from the switches whatever the host keeps; a cancel changes nothing
    host.kept[warning_options_id][1] = {true, 0, {}};
    // Turns item 5 off but cancels, so the switch must still be on afterwards.
    host.answers = {dialog_answer{false, {{5, 0}}, {}}};
    edit_warning_options(&scene);
    // Item 1 shows 1 although the host keeps 0 for it, and item 2 shows the 0 from the first,
    // confirmed dialog.
    EXPECT_EQ(shown(1).at(1).number, 1);
    EXPECT_EQ(shown(1).at(2).number, 0);
    EXPECT_TRUE(warn_camera_at_rendering);
}

// Inherits the fixture's setup and final checks, so the references are also counted for calls made
// through the button.
class SettingsButton : public SettingsDialogs {
protected:
    // Presses the settings button once. The choice is what the fake services report as picked from
    // its menu: 0 for the settings, 1 for the warning options. settings_id and section are what
    // the button is built with, and they decide which settings dialog a 0 opens.
    void press(int32_t settings_id, int32_t section, int choice) {
        services.menu_choice = choice;
        but_TOLVEX_pref_button_class button(&services, 30, &host, settings_id, section);
        button.handle();
    }
};

// One answer is queued before each press, as each press shows one dialog. The last press confirms,
// which shows that the section's number and record id both reach the dialog: the 3 rows end up in
// section 3.
TEST_F(SettingsButton, MenuChoosesTheDialog) {
    host.answers = {dialog_answer{false, {}, {}}};
    press(controller_settings_id, 0, 1);
    EXPECT_EQ(host.shown.back().title, "TOLVEX Warning Options");
    host.answers = {dialog_answer{false, {}, {}}};
    press(section_record_id_base + 3, 3, 1); // every section's button opens the same options
    EXPECT_EQ(host.shown.back().title, "TOLVEX Warning Options");
    host.answers = {dialog_answer{false, {}, {}}};
    press(controller_settings_id, 0, 0);
    EXPECT_EQ(host.shown.back().title, "Default setting for new scene");
    host.answers = {dialog_answer{true, {{d_rows, 3}}, {}}};
    press(section_record_id_base + 3, 3, 0);
    EXPECT_EQ(host.shown.back().title, "TOLVEX");
    EXPECT_EQ(section_record(&scene, 3).settings.rows, 3);
}

// Both starting states are tried because the flag has to come out as it went in: an unmodified
// scene must not become marked, and a modified one must not lose its mark.
TEST_F(SettingsButton, KeepZIsSwitchedOnWithoutMarkingTheScene) {
    for (bool modified : {false, true}) {
        scene.rendering.keep_z = false;
        scene.modified = modified;
        // The dialog is cancelled, so the switch of keep_z does not depend on a confirmation.
        host.answers = {dialog_answer{false, {}, {}}};
        press(controller_settings_id, 0, 0);
        EXPECT_TRUE(scene.rendering.keep_z);
        EXPECT_EQ(scene.modified, modified);
    }
    host.answers = {dialog_answer{false, {}, {}}};
    scene.rendering.keep_z = false;
    press(controller_settings_id, 0, 1); // the warning options leave it alone
    EXPECT_FALSE(scene.rendering.keep_z);
}

// Without a scene the handler ends before any dialog, hence no answer is queued; one would be left
// over in TearDown.
TEST_F(SettingsButton, NoSceneNoDialog) {
    host.scene = nullptr;
    press(controller_settings_id, 0, 0);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(SettingsButton, HostErrorsStayInTheHandler) {
    // Setting the rows item fails while the dialog is still being filled, before it is shown, so
    // no answer is needed.
    host.failing_sets = {d_rows};
    EXPECT_NO_THROW(press(section_record_id_base + 1, 1, 0));
    // "Aborted(TOLVEX)", then the host's error as the host's.
    ASSERT_GE(host.messages.size(), 2u);
    // Only the last two messages are compared, so earlier ones may precede them. The ASSERT above
    // also keeps size() - 2 from wrapping around when there are fewer.
    EXPECT_EQ(host.messages[host.messages.size() - 2], "Aborted(TOLVEX)");
    EXPECT_EQ(host.messages.back(), "host: set failure");
}

} // namespace
