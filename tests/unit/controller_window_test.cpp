// The controller window in process on the reference host: the layout's 69 controls, the window
// rectangle, the layout button, the start-up pass without plug-ins, the notifications and the
// effector-chain controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controller/attribute_controls.h"
#include "controller/section_controls.h"
#include "core/state.h"
#include "core/window_view.h"
#include "controller/window_component.h"
#include "core/renderer.h"
#include "core/host_application.h"
#include "front/window_services_impl.h"
#include "plugin/exports.h"
#include "settings/records.h"

using namespace tolvex;
using reference_host::control_kind;

namespace {

// A reference host with a scene and the window's services; the window is made through the
// factory. The process-wide state the window touches is put back afterwards.
class ControllerWindow : public ::testing::Test {
protected:
    // Globals outlive a test, so the start values are set here and not trusted to the test before.
    // As in any class, members are built in declaration order: io has to stand before host, which
    // takes it.
    ControllerWindow()
        : folder(std::filesystem::temp_directory_path() / "tolvex-controller-window-test"),
          host((std::filesystem::create_directories(folder), folder.string()), io) {
        io.quiet = true;
        saved_host_app = host_app;
        saved_window = controller_window;
        saved_first_pass = first_pass_done;
        host_app = nullptr;
        // Until the first pass is done scene_changed runs nothing, so this flag has to be false
        // for the notification test to see that state.
        first_pass_done = false;
        rerun_pending = false;
        wide_mode = 0;
        forget_controls();
        forget_process_plugin_lists();
        // The scene must exist before a window is opened, because the tests hand host.scene() to
        // the pass and to the record readers.
        host.new_scene("window test");
    }
    ~ControllerWindow() override {
        // The window goes first, while its services and the host still exist. The pointer is null
        // when a test never opened a window or has released it itself.
        if (window) window->Release();
        services.reset();
        forget_controls();
        host_app = saved_host_app;
        controller_window = saved_window;
        first_pass_done = saved_first_pass;
        rerun_pending = false;
        command_running = false;
        english_texts = true;
        wide_mode = 0;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Opens a window in the order the code needs: services first, then the factory, then layout().
    // A failed ASSERT leaves this function only, not the calling test. The default rectangle is
    // 200 wide, not the narrow 189, so layout() resizes it.
    void open(window_rect rect = {40, 60, 240, 200}) {
        services = std::make_unique<reference_host::window_services_impl>(rect);
        // The host gets a plain pointer; the fixture keeps ownership, so services must not be
        // reset while a window is open.
        host.set_window_services(services.get());
        unknown_interface* component = nullptr;
        ASSERT_NE(create_interface(&window_iid, 0, &component, &host, nullptr), nullptr);
        window = static_cast<window_component*>(component);
        window->layout();
    }
    // Tests that pick items from the popups run this after open(), since the pass lists the
    // effectors. It may be called repeatedly and works on the scene the host has at that moment.
    void first_pass() { window->startup(0, host.scene(), 0); }
    // Looks a control up by its id, which starts at 1, unlike the zero-based order of
    // services->controls().
    const reference_host::control_record& control(int id) { return services->at(id); }

    std::filesystem::path folder;
    reference_host::interaction io;
    reference_host::host_application host;
    std::unique_ptr<reference_host::window_services_impl> services;
    // Holds the one reference the factory gave out. A test that releases it must set it to null,
    // or the destructor would release it again.
    window_component* window = nullptr;
    host_interface* saved_host_app;
    window_component* saved_window;
    bool saved_first_pass;
};

// Width and height are sizes, whereas a control record keeps edges; the layout test subtracts left
// from right and top from bottom before comparing.
struct expected_control {
    int id;
    control_kind kind;
    const char* caption; // null: set from a folder or path
    int x, y, width, height;
};

// The window for size unit 10: col 25, row height 15.
std::vector<expected_control> expected_layout() {
    const auto button = control_kind::button;
    const auto popup = control_kind::popup;
    const auto text = control_kind::static_text;
    std::vector<expected_control> rows = {
        {1, popup, "", 2, 0, 68, 15},
        {2, button, "--------", 72, 0, 68, 15},
        {3, button, "--------", 142, 0, 68, 15},
        {4, button, "--------", 212, 0, 68, 15},
        {5, button, "--------", 282, 0, 68, 15},
        {6, button, "--------", 352, 0, 68, 15},
        {7, button, "@", 164, 19, 15, 15},
        {8, button, "reset", 187, 19, 37, 15},
        {9, button, "Default Action", 241, 19, 75, 15},
        {10, button, nullptr, 320, 19, 100, 15},
        {11, popup, "", 2, 36, 15, 15},
        {12, popup, "", 19, 36, 97, 15},
        {13, button, "Effector Setting", 118, 36, 64, 15},
        {14, text, "Movie File Name for save", 193, 38, 115, 15},
        {15, text, "work folder", 324, 38, 87, 15},
    };
    // clang-format off
    struct column {
        // The control's place within its section. The id is 16 + 9 * section + offset, so the last
        // button of section 5 is 16 + 45 + 8 = 69.
        int offset;
        const char* caption;
        int x, width;
    } columns[] = {
        {0, "", 2, 12},      {1, "render", 14, 35}, {2, "sv", 53, 15},       {3, "load", 70, 25},
        {4, "exe", 99, 25},  {5, "disp", 126, 25},  {6, "Action", 156, 25},  {7, nullptr, 185, 125},
        {8, nullptr, 314, 100},
    };
    // clang-format on
    const char* numbers[] = {"0.", "1.", "2.", "3.", "4.", "5."};
    // Rows are 17 apart and 15 high, which leaves a gap of 2. Section 5 starts at 55 + 17 * 5 =
    // 140 and ends at 155. The fifteen fixed controls plus 6 * 9 section buttons make 69.
    for (int s = 0; s < 6; ++s)
        for (const column& c : columns)
            rows.push_back({16 + 9 * s + c.offset, button, c.offset == 0 ? numbers[s] : c.caption, c.x, 55 + 17 * s,
                            c.width, 15});
    return rows;
}

TEST_F(ControllerWindow, LayoutMakesEveryControlInItsPlace) {
    open();
    const auto& made = services->controls();
    const auto expected = expected_layout();
    // Both sizes are asserted before the loop, because it walks the expected rows and indexes the
    // made controls with the same number. Controls must therefore be made in the order of their
    // ids.
    ASSERT_EQ(made.size(), 69u);
    ASSERT_EQ(expected.size(), 69u);
    for (size_t i = 0; i < expected.size(); ++i) {
        const expected_control& e = expected[i];
        const reference_host::control_record& c = *made[i];
        SCOPED_TRACE("control " + std::to_string(e.id));
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.kind, e.kind);
        // Captions that come from a folder or path are null in the table and are skipped, and so
        // are those of popups.
        if (e.caption && e.kind != control_kind::popup) {
            EXPECT_EQ(c.caption, e.caption);
        }
        EXPECT_EQ(c.rect.left, e.x);
        EXPECT_EQ(c.rect.top, e.y);
        EXPECT_EQ(c.rect.right - c.rect.left, e.width);
        EXPECT_EQ(c.rect.bottom - c.rect.top, e.height);
        EXPECT_NE(c.object, nullptr);
        EXPECT_EQ(c.plugin_id, 0x42000200);
    }
    // A section row spans x 2 to 414, and the last row ends at y 155.
    EXPECT_EQ(control(16).rect.left, 2);
    EXPECT_EQ(control(24).rect.right, 414);
    EXPECT_EQ(control(69).rect.bottom, 155);
}

TEST_F(ControllerWindow, LayoutFillsTablesMenusAndHelpTexts) {
    open();
    const char* section_menus[] = {
        "Restore Camera|---|Copy from section 1|Copy from section 2|Copy from section 3|Copy from section 4|Copy from section 5"
        "|Compare with section 1|Compare with section 2|Compare with section 3|Compare with section 4|Compare with section 5|Check kept frames",
        "Restore Camera|---|Copy from section 0|Copy from section 2|Copy from section 3|Copy from section 4|Copy from section 5"
        "|Compare with section 0|Compare with section 2|Compare with section 3|Compare with section 4|Compare with section 5|Check kept frames",
        "Restore Camera|---|Copy from section 0|Copy from section 1|Copy from section 3|Copy from section 4|Copy from section 5"
        "|Compare with section 0|Compare with section 1|Compare with section 3|Compare with section 4|Compare with section 5|Check kept frames",
        "Restore Camera|---|Copy from section 0|Copy from section 1|Copy from section 2|Copy from section 4|Copy from section 5"
        "|Compare with section 0|Compare with section 1|Compare with section 2|Compare with section 4|Compare with section 5|Check kept frames",
        "Restore Camera|---|Copy from section 0|Copy from section 1|Copy from section 2|Copy from section 3|Copy from section 5"
        "|Compare with section 0|Compare with section 1|Compare with section 2|Compare with section 3|Compare with section 5|Check kept frames",
        "Restore Camera|---|Copy from section 0|Copy from section 1|Copy from section 2|Copy from section 3|Copy from section 4"
        "|Compare with section 0|Compare with section 1|Compare with section 2|Compare with section 3|Compare with section 4|Check kept frames",
    };
    EXPECT_EQ(control(9).menu, "set Default setting|set Warning Options");
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE("section " + std::to_string(s));
        // Id of the section's number button; the other eight follow it. For section 2 the base is
        // 34, so render is 35, load 37, disp 39, the movie button 41 and the folder button 42.
        const int base = 16 + 9 * s;
        EXPECT_EQ(control(base).menu, section_menus[s]);
        EXPECT_EQ(control(base + 6).menu, "set Default setting|set Warning Options");
        EXPECT_EQ(control(base + 1).help, "Execute rendering.");
        EXPECT_EQ(control(base + 2).help, "Keep redering result(RGB and Z value)");
        EXPECT_EQ(control(base + 4).help, "Execute effectors");
        EXPECT_EQ(control(base + 6).help, "Setting for still picture or animation-mode.");

        ASSERT_NE(reload_kept_button(s), nullptr);
        ASSERT_NE(show_effected_button(s), nullptr);
        EXPECT_EQ(reload_kept_button(s)->id, base + 3);
        EXPECT_EQ(show_effected_button(s)->id, base + 5);
        EXPECT_EQ(section_settings_buttons[s]->id, base + 6);
        // Sections 0 to 5 use the settings ids 0x42000205 to 0x4200020a. The default folder
        // button, checked further down, has 0x4200020c.
        EXPECT_EQ(section_settings_buttons[s]->settings_id, 0x42000205 + s);
        EXPECT_EQ(section_movie_buttons[s]->id, base + 7);
        EXPECT_EQ(section_movie_buttons[s]->path, section_movie_path[s]);
        EXPECT_EQ(section_folder_buttons[s]->id, base + 8);
        EXPECT_EQ(section_folder_buttons[s]->folder, section_work_folder[s]);
        EXPECT_EQ(section_folder_buttons[s]->section, s);

        // One table serves both kinds of result: kept frames sit at the section number and
        // effected frames at 10 plus the section number. Section 4 therefore uses entries 4 and
        // 14.
        const result_entry& kept = result_table[s];
        EXPECT_EQ(kept.kind, 1);
        EXPECT_EQ(kept.result_index, s);
        EXPECT_EQ(kept.settings_id, 0x42000205 + s);
        EXPECT_EQ(kept.pattern, kept_name_pattern[s]);
        EXPECT_EQ(kept.help_text, reload_kept_button(s)->help);
        const result_entry& effected = result_table[10 + s];
        EXPECT_EQ(effected.result_index, 10 + s);
        EXPECT_EQ(effected.settings_id, 0x42000205 + s);
        EXPECT_EQ(effected.pattern, effected_name_pattern[s]);
        EXPECT_EQ(effected.help_text, show_effected_button(s)->help);
        EXPECT_NE(kept_name_pattern[s][0], '\0'); // filled by the path table
        EXPECT_NE(effected_name_pattern[s][0], '\0');
    }
    // Entries 6 to 9 lie between the two groups and belong to no section; kind 0 marks them as
    // empty.
    for (int unused = 6; unused < 10; ++unused) EXPECT_EQ(result_table[unused].kind, 0);
    EXPECT_EQ(control(1).help, "Execute set custum attribute to selected shape");
    EXPECT_EQ(control(12).help, "Execute set custum attribute to selected shape");
    EXPECT_EQ(control(11).help, "");
    EXPECT_EQ(control(7).help, "Change window size");
    // The globals are plain pointers to the objects held by the control records, so they have to
    // be cleared when the window goes.
    EXPECT_EQ(attribute_menu, control(1).object.get());
    EXPECT_EQ(effector_slot_menu, control(11).object.get());
    EXPECT_EQ(effector_menu, control(12).object.get());
    ASSERT_NE(default_folder_button, nullptr);
    EXPECT_EQ(default_folder_button->id, 10);
    // Section -1 tells the default folder button from the six section buttons, which carry 0 to 5.
    EXPECT_EQ(default_folder_button->section, -1);
    EXPECT_EQ(default_folder_button->settings_id, 0x4200020c);
    for (int b = 0; b < 5; ++b) {
        ASSERT_NE(attribute_buttons[b], nullptr);
        EXPECT_EQ(attribute_buttons[b]->id, 2 + b);
        EXPECT_EQ(attribute_buttons[b]->assigned, 0);
        EXPECT_EQ(attribute_buttons[b]->iid, attribute_iid);
    }
}

TEST_F(ControllerWindow, JapaneseHostGetsJapaneseCaptions) {
    host.set_japanese_mode(true);
    // The language has to be set before this call, since the texts are chosen when the window is
    // made.
    open();
    EXPECT_EQ(control(9).caption, "デフォルト設定");
    EXPECT_EQ(control(13).caption, "エフェクタ設定");
    EXPECT_EQ(control(14).caption, "┌保存ムービーファイル┐");
    EXPECT_EQ(control(15).caption, "┌ワークフォルダ┐");
    EXPECT_EQ(control(9).menu, "新規シーン用デフォルト設定|警告オプション設定");
    EXPECT_EQ(control(7).help, "ウインドウのサイズを変更します。");
    // Section 3 has id 43, and its menu leaves out section 3 among both the copy and the compare
    // items.
    EXPECT_EQ(control(16 + 9 * 3).menu,
              "カメラを復帰(静止画のみ)|---|セクション0から全てをコピー|セクション1から全てをコピー|"
              "セクション2から全てをコピー|セクション4から全てをコピー|セクション5から全てをコピー|"
              "セクション 0 と比較|セクション 1 と比較|セクション 2 と比較|セクション 4 と比較|セクション 5 と比較|退避フレームを確認");
    for (int s = 0; s < 6; ++s) {
        const int base = 16 + 9 * s;
        EXPECT_EQ(control(base + 6).caption, "どうさ");
        // Adding the section to '0' gives a single digit, which is enough for sections 0 to 5.
        EXPECT_EQ(control(base).caption, std::string(1, static_cast<char>('0' + s)) + ".");
        EXPECT_EQ(control(base + 1).caption, "render");
        EXPECT_EQ(control(base + 2).caption, "sv");
        EXPECT_EQ(control(base + 3).caption, "load");
        EXPECT_EQ(control(base + 4).caption, "exe");
        EXPECT_EQ(control(base + 5).caption, "disp");
    }
    EXPECT_EQ(control(7).caption, "@");
    EXPECT_EQ(control(8).caption, "reset");
    EXPECT_FALSE(english_texts);
}

TEST_F(ControllerWindow, LayoutSettlesTheWindowRectangle) {
    struct row {
        window_rect initial, settled;
    } rows[] = {
        {{-5, 10, 300, 300}, {0, 30, 189, 141}},    // moved below the title area and made narrow, short
        {{100, 50, 289, 400}, {100, 50, 289, 400}}, // already placed with the narrow width: kept
        {{100, 50, 300, 200}, {100, 50, 289, 161}}, // another width: narrow and short
        {{0, 30, 189, 60}, {0, 30, 189, 60}},
        {{-1, 40, 188, 100}, {0, 40, 189, 151}}, // left moved, so resized even though 189 wide
    };
    // Left is raised to at least 0 and top to at least 30. If either moved, or the width is not
    // 189, the size becomes 189 by 111: {100, 50, 300, 200} is 200 wide, so right becomes 289 and
    // bottom 161. An unmoved window of width 189 keeps its height, be it 350 or 30.
    for (const row& r : rows) {
        open(r.initial);
        const window_rect w = services->window();
        EXPECT_EQ(w.left, r.settled.left);
        EXPECT_EQ(w.top, r.settled.top);
        EXPECT_EQ(w.right, r.settled.right);
        EXPECT_EQ(w.bottom, r.settled.bottom);
        // The fixture is used again for the next row, so it is taken down by hand in the
        // destructor's order, and the null keeps the destructor from releasing this window twice.
        window->Release();
        window = nullptr;
        forget_controls();
        services.reset();
    }
}

TEST_F(ControllerWindow, LayoutButtonCyclesTheModesAndStoresEach) {
    open();
    // A window partly off the screen is brought back: left 0, its top of 27 kept.
    services->set_window_rect({-26, 27, 163, 138});
    // Width and height are what the window itself takes; the third pair is what it answers as its
    // preferred size. They can differ: in mode 1 the window is 111 high but prefers 179.
    struct step {
        int mode, width, height, third_width, third_height;
    } steps[] = {{1, 422, 111, 422, 179}, {2, 422, 179, 422, 179}, {3, 189, 179, 189, 181}, {0, 189, 111, 189, 181}};
    for (const step& s : steps) {
        // Taken before the press, so that the check below proves exactly one refresh per press.
        const int redraws = services->refresh_window_count();
        services->press(7);
        SCOPED_TRACE("mode " + std::to_string(s.mode));
        EXPECT_EQ(wide_mode, s.mode);
        const window_rect w = services->window();
        EXPECT_EQ(w.left, 0);
        // The button leaves a top of 27 alone, although layout() would have moved the window down
        // to 30.
        EXPECT_EQ(w.top, 27);
        EXPECT_EQ(w.right - w.left, s.width);
        EXPECT_EQ(w.bottom - w.top, s.height);
        EXPECT_EQ(services->refresh_window_count(), redraws + 1);
        int tw = 0, th = 0;
        window->get_preferred_size(tw, th);
        EXPECT_EQ(tw, s.third_width);
        EXPECT_EQ(th, s.third_height);
        // Stored at once: the "preference" dialog gives the mode back.
        wide_mode = 77;
        // 77 is none of the four modes, so the check that follows passes only if reading brings
        // the stored mode back.
        read_preference();
        EXPECT_EQ(wide_mode, s.mode);
        // The window is put partly off the screen again, so that the next step also has to correct
        // its left edge.
        services->set_window_rect({-26, 27, 163, 138});
    }
}

TEST_F(ControllerWindow, LayoutButtonPaintsItsOwnFace) {
    open();
    services->paint_all();
    const auto& face = control(7);
    ASSERT_TRUE(face.paints_itself);
    // The order of the four calls matters: a color applies to what is drawn after it, so the fill
    // and the text each need theirs set just before.
    ASSERT_EQ(face.face.size(), 4u);
    const window_rect r = face.rect;
    using op = reference_host::draw_call::op;
    EXPECT_EQ(face.face[0].what, op::color);
    EXPECT_FLOAT_EQ(face.face[0].red, 1.0f);
    EXPECT_FLOAT_EQ(face.face[0].green, 1.0f);
    EXPECT_FLOAT_EQ(face.face[0].blue, 0.7f);
    EXPECT_EQ(face.face[1].what, op::fill);
    // The fill is inset by 2 on all sides. The button spans x 164 to 179 and y 19 to 34, so the
    // fill covers 166 to 177 and 21 to 32, and the text starts at x 168.
    EXPECT_EQ(face.face[1].rect.left, r.left + 2);
    EXPECT_EQ(face.face[1].rect.top, r.top + 2);
    EXPECT_EQ(face.face[1].rect.right, r.right - 2);
    EXPECT_EQ(face.face[1].rect.bottom, r.bottom - 2);
    EXPECT_EQ(face.face[2].what, op::color);
    // Color parts are not negative, so a sum of 0 means black.
    EXPECT_FLOAT_EQ(face.face[2].red + face.face[2].green + face.face[2].blue, 0.0f);
    EXPECT_EQ(face.face[3].what, op::text);
    EXPECT_EQ(face.face[3].text, "@");
    EXPECT_EQ(face.face[3].rect.left, r.left + 4);
    EXPECT_EQ(face.face[3].rect.bottom, r.bottom - 4);
    for (const auto& c : services->controls()) {
        if (c->id != 7) {
            EXPECT_FALSE(c->paints_itself) << c->id;
        }
    }
}

std::vector<std::string> items(const reference_host::control_record& c) { return c.item_list(); }

TEST_F(ControllerWindow, FirstPassWithoutPluginsOnAnOldHost) {
    host.set_version(36035);
    // The chain names an effector that is installed, so an import that ran by mistake on this host
    // would leave a record behind.
    host.scene()->rendering().set_chain({0x42000203});
    open();
    // Cleared after opening, so that the later check speaks of the pass alone.
    host.scene()->set_modified(false);
    first_pass();
    EXPECT_TRUE(first_pass_done);
    EXPECT_EQ(window->pass_count, 1);
    // Item 0 is "none", so an effector's popup item is its list index plus one: the library's own
    // effector has index 0 and item 1.
    EXPECT_EQ(items(control(12)), (std::vector<std::string>{"none", "Save each image(TOLVEX)"}));
    EXPECT_EQ(items(control(1)), (std::vector<std::string>{"Custum Attr"}));
    EXPECT_EQ(items(control(11)), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    ASSERT_EQ(window->effector_list.get_count(), 1u);
    const id_record& own = *window->effector_list.record_at(0);
    EXPECT_EQ(own.plugin_id, 0x42000203);
    EXPECT_EQ(own.index, 0);
    EXPECT_EQ(own.iid, effector_iid);
    EXPECT_EQ(own.resident, 1);
    EXPECT_EQ(own.supports_controller, 0);
    const std::string path = own.file_path;
    const std::string tail = std::string("plugins") + platform::path_separator + "TOLVEX.dll";
    // Only the end of the path is compared, because the part before the plug-in folder depends on
    // the machine.
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    EXPECT_EQ(window->attribute_list.get_count(), 0u);
    // No rendering-options import on this host: no chain record is written.
    EXPECT_EQ(host.scene()->attribute_streams().count(0x4200020b), 0u);
    EXPECT_FALSE(host.scene()->get_modified());
    EXPECT_EQ(control(12).value, 0);
    EXPECT_EQ(control(11).value, 0);
    EXPECT_EQ(control(1).value, 0);
}

TEST_F(ControllerWindow, NewerHostImportsTheRenderingChainAndKeepsTheModifiedMark) {
    host.set_version(36500);
    // The second id belongs to no listed effector. It must come out as an empty slot, with the
    // unknown id dropped and not carried over.
    host.scene()->rendering().set_chain({0x42000203, 0x7777});
    open();
    // The pass writes a chain record into the scene and still has to leave the modified mark as it
    // was. Both values are tried, since a pass that always set or always cleared the mark would
    // pass one of them.
    for (bool modified : {true, false}) {
        host.scene()->set_modified(modified);
        first_pass();
        EXPECT_EQ(host.scene()->get_modified(), modified);
    }
    effector_selection_record record = initial_effector_record(host.scene());
    // The read fails when the scene holds no record, so this also proves that the pass wrote one.
    ASSERT_TRUE(read_effector_record(host.scene(), record));
    // The position is the popup item and not the list index: 1 is the first effector listed, and 0
    // means none.
    EXPECT_EQ(record.slot_position[0], 1);
    EXPECT_EQ(record.slot_plugin_id[0], 0x42000203);
    EXPECT_EQ(record.slot_position[1], 0); // not installed
    EXPECT_EQ(record.slot_plugin_id[1], 0);
    EXPECT_EQ(control(12).value, 1);
    EXPECT_EQ(window->pass_count, 2);
}

TEST_F(ControllerWindow, PassCountGrowsOnEveryCall) {
    open();
    first_pass();
    first_pass();
    EXPECT_EQ(window->pass_count, 2);
    // With no host bound, startup still counts the call but must come back without opening a
    // message box.
    host_app = nullptr;
    const int boxes = static_cast<int>(io.boxes().size());
    window->startup(0, host.scene(), 0);
    EXPECT_EQ(window->pass_count, 3);
    EXPECT_EQ(static_cast<int>(io.boxes().size()), boxes);
}

TEST_F(ControllerWindow, ActivationNotificationsFollowTheRerunRequest) {
    open();
    EXPECT_FALSE(window->scene_changed(host.scene())); // before the first pass: nothing runs
    EXPECT_EQ(window->pass_count, 0);
    EXPECT_FALSE(window->activated(host.scene())); // no re-run asked
    EXPECT_EQ(window->pass_count, 0);

    window->request_rerun();
    // While a re-run is pending, scene_changed reports true but leaves the work to activated: the
    // flag stays set and the count stays 0.
    EXPECT_TRUE(window->scene_changed(host.scene()));
    EXPECT_TRUE(rerun_pending);
    EXPECT_EQ(window->pass_count, 0);
    EXPECT_TRUE(window->activated(host.scene())); // clears it, runs the pass and refreshes
    EXPECT_FALSE(rerun_pending);
    EXPECT_EQ(window->pass_count, 1);
    // Now that the first pass is done and nothing is pending, scene_changed runs a pass by itself.
    EXPECT_TRUE(window->scene_changed(host.scene()));
    EXPECT_EQ(window->pass_count, 2);
}

TEST_F(ControllerWindow, EffectorPopupStoresTheSlotAndMirrorsOnNewHosts) {
    // The two versions lie on either side of the limit: 36077 is the last host whose rendering
    // chain is left alone, and 36078 is mirrored to.
    for (int version : {36077, 36078}) {
        SCOPED_TRACE(version);
        host.set_version(version);
        host.new_scene("chain");
        // Ten empty entries, one for each item of the slot popup, so that chain()[1] exists even
        // when nothing is mirrored.
        host.scene()->rendering().set_chain(std::vector<int>(10, 0));
        if (!window) open();
        // The window is opened in the first round only, and host_version is taken over when a
        // window is made. The second round has to set it by hand.
        host_version = version;
        first_pass();
        // Choices count from 0, so this is the item shown as "2" and means slot 1. The slot must
        // be chosen first, because the effector popup stores into the current slot.
        services->choose(11, 1);
        services->choose(12, 1);
        effector_selection_record record = initial_effector_record(host.scene());
        ASSERT_TRUE(read_effector_record(host.scene(), record));
        EXPECT_EQ(record.slot_position[1], 1);
        EXPECT_EQ(record.slot_plugin_id[1], 0x42000203);
        EXPECT_EQ(host.scene()->rendering().chain()[1], version > 36077 ? 0x42000203 : 0);

        services->choose(12, 0); // "none"
        ASSERT_TRUE(read_effector_record(host.scene(), record));
        EXPECT_EQ(record.slot_position[1], 0);
        EXPECT_EQ(record.slot_plugin_id[1], 0);

        // The slot popup shows what a slot holds, for slots up to the number of effectors listed.
        services->choose(12, 1);
        // Slot 0 was never filled, so going there and back shows that the effector popup follows
        // the slot and does not just keep its last choice.
        services->choose(11, 0);
        EXPECT_EQ(control(12).value, 0);
        services->choose(11, 1);
        EXPECT_EQ(control(12).value, 1);
    }
}

TEST_F(ControllerWindow, EffectorSettingOfTheOwnEffectorAsksForTheSection) {
    open();
    first_pass();
    services->choose(11, 0);
    services->choose(12, 0);
    services->press(13); // "none": nothing
    EXPECT_FALSE(io.has_unanswered());

    services->choose(12, 1);
    reference_host::answer ok;
    ok.kind = reference_host::answer_kind::ok;
    ok.items[0] = "4";
    // The answer is queued before the press, because the dialog opens and closes within it.
    io.queue(ok);
    services->press(13);
    // Together these two checks show that one dialog ran: nothing was asked without an answer, and
    // the queued answer was used up.
    EXPECT_FALSE(io.has_unanswered());
    EXPECT_TRUE(io.pending().empty());
    // The section typed into the dialog is kept under the effector's own plug-in id, as text.
    const auto kept = host.kept_dialogs().find(0x42000203, 0);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value, "4");
}

TEST_F(ControllerWindow, ResetClearsTheCommandFlag) {
    open();
    command_running = true;
    services->press(8);
    EXPECT_FALSE(command_running);
}

TEST_F(ControllerWindow, DefaultFolderButtonNeedsTheSettingFirst) {
    open();
    first_pass();
    // A copy, not a pointer, because the comparison at the end needs the text as it was before the
    // press.
    const std::string before = default_work_folder;
    services->press(10);
    ASSERT_FALSE(io.boxes().empty());
    EXPECT_EQ(io.boxes().back(), "Must check [Specify work folder] in setting");
    EXPECT_FALSE(io.has_unanswered()); // no picker was opened
    EXPECT_EQ(std::string(default_work_folder), before);
}

// Closing the window forgets its controls: the folder refreshes that settings dialogs run later
// find no button of the closed window.
TEST_F(ControllerWindow, ClosingTheWindowForgetsItsControls) {
    open();
    first_pass();
    // The pointers are checked to be set first; otherwise the null checks after the release would
    // prove nothing.
    ASSERT_NE(default_folder_button, nullptr);
    ASSERT_NE(section_folder_buttons[section_count - 1], nullptr);
    window->Release();
    window = nullptr;
    EXPECT_EQ(default_folder_button, nullptr);
    for (int s = 0; s < section_count; ++s) {
        EXPECT_EQ(section_folder_buttons[s], nullptr) << s;
        EXPECT_EQ(section_movie_buttons[s], nullptr) << s;
        EXPECT_EQ(section_settings_buttons[s], nullptr) << s;
    }
    for (img_load_button_class* button : result_buttons) EXPECT_EQ(button, nullptr);
    for (attribute_button_class* button : attribute_buttons) EXPECT_EQ(button, nullptr);
    EXPECT_EQ(attribute_menu, nullptr);
    EXPECT_EQ(effector_slot_menu, nullptr);
    EXPECT_EQ(effector_menu, nullptr);
    EXPECT_EQ(controls_window, nullptr);
    // Neither call may touch a button now, since the pointers are null; the test passes by coming
    // through them.
    show_default_folder(host.scene());
    for (int s = 0; s < section_count; ++s) show_section_folder(host.scene(), s);
}

TEST(ControllerSectionMenu, CopyItemsNameTheOtherSectionsInOrder) {
    struct row {
        int section, item, source;
    } rows[] = {{2, 4, 3}, {4, 4, 2}, {0, 2, 1}, {0, 6, 5}, {5, 2, 0}, {5, 6, 4}, {1, 4, 3}, {3, 4, 2}};
    // Copy items start at menu item 2, after the camera item and the separator. The source is item
    // - 2, plus 1 once it reaches the section itself. Section 2, item 4: 4 - 2 = 2, which is the
    // section, so 3. Section 4, item 4: 2 is below 4 and stays 2.
    for (const row& r : rows) EXPECT_EQ(copy_source_section(r.section, r.item), r.source) << r.section << " " << r.item;
}

TEST(ControllerSectionMenu, CompareItemsFollowTheCopyItemsInTheSameOrder) {
    struct row {
        int section, item, other;
    } rows[] = {{0, 7, 1}, {0, 11, 5}, {2, 8, 1}, {2, 9, 3}, {5, 7, 0}, {5, 11, 4}, {3, 10, 4}};
    // Compare items start at menu item 7, after the five copy items, and skip the own section
    // likewise. Section 3, item 10: 10 - 7 = 3 is the section itself, so the answer is 4. Section
    // 2, item 8 gives 1 unchanged.
    for (const row& r : rows)
        EXPECT_EQ(compare_target_section(r.section, r.item), r.other) << r.section << " " << r.item;
}

} // namespace

namespace {

TEST_F(ControllerWindow, HostErrorsInHandlersReachTheMessageOutput) {
    open();
    first_pass();
    // Controls that the host does not know: every host call on them raises a host error.
    sel_num_menu_class slot_popup(services.get(), 999);
    sel_effector_menu_class effector_popup(services.get(), 998);
    simple_button_class section_button(services.get(), 997, 2);
    // Opening and the first pass may already have written messages, so the three new ones are
    // counted from here.
    const size_t before = io.messages().size();
    // A handler has to catch the host error itself and turn it into one message; an exception must
    // not travel back into the host that called it.
    EXPECT_NO_THROW(slot_popup.handle());
    EXPECT_NO_THROW(effector_popup.handle());
    EXPECT_NO_THROW(section_button.handle());
    ASSERT_EQ(io.messages().size(), before + 3);
    // All three ids, 997 to 999, contain "99", so one search checks that each message names its
    // control.
    for (size_t i = before; i < io.messages().size(); ++i) EXPECT_NE(io.messages()[i].find("99"), std::string::npos);
}

} // namespace
