// Which kept frames need rendering and which effected frames need the chain again: the frame
// states, the camera read at each frame, the summary's ranges, and the dialog items that choose them.
#include <fstream>

#include "commands/effector_run.h"
#include "commands/frame_check.h"
#include "commands/render_command.h"
#include "settings/naming.h"
#include "results/frame_state.h"
#include "unit/support/keep_result.h"
#include "unit/support/results_fakes.h"

namespace {

using namespace tolvex;
using results_fakes::fixture;
namespace fs = std::filesystem;

// Sixteen values: the identity but for 0.5 in the thirteenth. Tests put it in matrix_at under a
// frame number to give that frame another camera than it was kept with.
std::vector<float> moved_camera() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1}; }

// Tests here keep real frame files through keep, change one side (the files, the options, the
// scene or its cameras) and let sort compare the two. The scene's h.current is shared by both
// halves: its name and the camera of its frame go into what is kept, and are read again when
// sorting. A change meant for the comparison must therefore come after keep, and a change meant
// for the kept frame before it.
class FrameCheck : public fixture {
protected:
    // Keeps frames of section 0 at the rendering options' size and flag.
    void keep(std::initializer_list<int> frames) {
        // The scene's frame is set before keeping, so that the camera kept with frame f is the one
        // matrix_at holds for f. A failing ASSERT leaves just this helper, not the test that
        // called it.
        char help[path_size];
        for (int f : frames) {
            h.window().make(h.render().width, h.render().height, h.render().real_color);
            h.current.frame = static_cast<float>(f);
            ASSERT_EQ(test_support::keep_result(&h, kept_pattern(0).c_str(), help, f, false, false), kept_written);
        }
        // Forgets the frames set while keeping, so that frames_set later shows what sort did. The
        // scene is left at frame 0, so a test that needs another current frame sets it after
        // calling keep.
        h.current.frames_set.clear();
        h.current.frame = 0;
    }
    // Mode 1 makes the section an animation of total_frames frames; a record left at its defaults
    // counts as a still picture with one frame.
    section_settings_record animation_record(int total_frames) {
        section_settings_record record;
        record.settings.mode = 1;
        record.settings.total_frames = total_frames;
        return record;
    }
    // Compares the files of section 0 with the scene and the options as they are at the call. The
    // report's needing holds the frames that are not up to date, in ascending order, with the
    // verdict on each.
    kept_frames_report sort(const section_settings_record& record) {
        return sort_kept_frames(&h.current, &h.render(), record, kept_pattern(0).c_str());
    }
    std::string header(int frame) const { return header_path_from_pattern(kept_pattern(0).c_str(), frame); }
};

// Frame 1 of four under each change, the other three up to date.
TEST_F(FrameCheck, each_kind_on_one_frame) {
    struct row {
        const char* name;
        std::function<void()> change;
        frame_state state;
        const char* line;
    };
    const row rows[] = {
        {"missing header", [this] { fs::remove(header(1)); }, frame_state::missing,
         "frame 1 needs rendering: missing"},
        {"image file cut short",
         [this] { fs::resize_file(path("QUENBRIXEL_0_0001.i"), 5); }, frame_state::damaged,
         "frame 1 needs rendering: damaged (QUENBRIXEL_0_0001.i)"},
        {"Z file missing", [this] { fs::remove(path("QUENBRIXEL_0_0001.z")); }, frame_state::damaged,
         "frame 1 needs rendering: damaged (QUENBRIXEL_0_0001.z)"},
        {"header without sizes", [this] { std::ofstream(header(1)) << "0\n0\n0\n"; },
         frame_state::damaged, "frame 1 needs rendering: damaged (QUENBRIXEL_0_0001.txt)"},
        {"other size",
         [this] {
             h.render().width = 2;
             keep({1});
             h.render().width = 4;
         },
         frame_state::other_size, "frame 1 needs rendering: other size (2 x 3, now 4 x 3)"},
        {"other height",
         [this] {
             h.render().height = 2;
             keep({1});
             h.render().height = 3;
         },
         frame_state::other_size, "frame 1 needs rendering: other size (4 x 2, now 4 x 3)"},
        {"kept with real colour",
         [this] {
             h.render().real_color = true;
             keep({1});
             h.render().real_color = false;
         },
         frame_state::other_real_color, "frame 1 needs rendering: other real-colour flag (with real colour, now without)"},
        {"other scene",
         [this] {
             h.current.name = "hall";
             keep({1});
             h.current.name = "castle";
         },
         frame_state::other_scene, "frame 1 needs rendering: other scene (hall)"},
        {"camera moved at the frame", [this] { h.current.matrix_at[1] = moved_camera(); },
         frame_state::camera_moved, "frame 1 needs rendering: camera moved"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        h.current.matrix_at.clear();
        keep({0, 1, 2, 3});
        r.change();
        h.current.frame = 2.5f;
        const kept_frames_report report = sort(animation_record(4));
        ASSERT_EQ(report.needing.size(), 1u);
        EXPECT_EQ(report.needing[0].frame, 1);
        EXPECT_EQ(report.needing[0].verdict.state, r.state);
        EXPECT_EQ(finding_line(report.needing[0], report.expected, false), r.line);
        EXPECT_EQ(h.current.frame, 3.0f); // the last frame walked, as a rendering leaves it
        EXPECT_EQ(h.render().renders, 0);
        EXPECT_EQ(h.render().window_updates, 0);
    }
}

TEST_F(FrameCheck, the_camera_is_read_at_each_frame_and_the_scene_left_at_the_last) {
    keep({0, 1, 2, 3});
    // Kept with the camera of their frames: frames 1 and 2 moved since.
    h.current.matrix_at[1] = moved_camera();
    h.current.matrix_at[2] = moved_camera();
    h.current.frame = 1.5f;
    const kept_frames_report report = sort(animation_record(4));
    ASSERT_EQ(report.needing.size(), 2u);
    EXPECT_EQ(report.needing[0].frame, 1);
    EXPECT_EQ(report.needing[1].frame, 2);
    EXPECT_EQ(h.current.frames_set, (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(h.current.frame, 3.0f);

    // A camera that moves per frame and was kept so is up to date.
    h.current.matrix_at.clear();
    h.current.matrix_at[2] = moved_camera();
    keep({2});
    EXPECT_TRUE(sort(animation_record(4)).needing.empty());
}

// A still picture is compared with the camera the scene has now, without setting any frame. Frame
// 0 was kept with the camera of frame 0, the scene stands at frame 2 with another one, and so the
// picture counts as moved although the camera of frame 0 is unchanged.
TEST_F(FrameCheck, a_still_picture_is_frame_zero_with_the_current_camera) {
    keep({0});
    h.current.frame = 2;
    h.current.matrix_at[2] = moved_camera(); // the scene's camera now
    section_settings_record still;
    const kept_frames_report report = sort(still);
    EXPECT_EQ(report.frame_count, 1);
    ASSERT_EQ(report.needing.size(), 1u);
    EXPECT_EQ(report.needing[0].verdict.state, frame_state::camera_moved);
    EXPECT_TRUE(h.current.frames_set.empty());
    EXPECT_EQ(report_summary(report, false), "0 of 1 frame up to date; need rendering: 0 (camera moved)");
}

// The frame starts with a different flag, scene and camera. The flag is reported first; once it
// matches, the scene is; a different width then goes before the scene. The camera differs
// throughout and is not named while one of the others does.
TEST_F(FrameCheck, a_frame_that_differs_in_several_ways_gets_the_first_of_them) {
    h.current.name = "hall";
    h.render().real_color = true;
    keep({0});
    h.current.name = "castle";
    h.render().real_color = false;
    h.current.matrix_at[0] = moved_camera();
    EXPECT_EQ(sort(animation_record(1)).needing.at(0).verdict.state, frame_state::other_real_color);
    h.render().real_color = true;
    EXPECT_EQ(sort(animation_record(1)).needing.at(0).verdict.state, frame_state::other_scene);
    h.render().width = 9;
    EXPECT_EQ(sort(animation_record(1)).needing.at(0).verdict.state, frame_state::other_size);
}

// Reports are built by hand here, without files, to check the wording and the merging alone. Kinds
// come in a fixed order, not in that of their frames: in the third row frame 0 is listed last
// because a moved camera comes after missing frames and other sizes.
TEST_F(FrameCheck, summary_merges_ranges_per_kind) {
    struct row {
        int frame_count;
        std::vector<std::pair<int, frame_state>> needing;
        const char* english;
        const char* japanese;
    };
    const auto m = frame_state::missing, d = frame_state::damaged, c = frame_state::camera_moved,
               s = frame_state::other_size;
    // The count is what remains after the listed frames: 30 less 5 gives 25, and 10 less 7 gives
    // 3. Neighbours join when they share a kind, so 20, 21 and 22 become 20-22, while frame 5, of
    // another size, keeps 4 apart from 6-7.
    const row rows[] = {
        {30, {}, "30 of 30 frames up to date", "30 フレーム中 30 フレームが最新です"},
        {30, {{3, m}, {17, d}, {20, c}, {21, c}, {22, c}},
         "25 of 30 frames up to date; need rendering: 3 (missing), 17 (damaged), 20-22 (camera moved)",
         "30 フレーム中 25 フレームが最新です。レンダリングが必要: 3 (欠落), 17 (破損), 20-22 (カメラ移動)"},
        {10, {{0, c}, {1, m}, {2, m}, {4, m}, {5, s}, {6, m}, {7, m}},
         "3 of 10 frames up to date; need rendering: 1-2, 4, 6-7 (missing), 5 (other size), 0 (camera moved)",
         "10 フレーム中 3 フレームが最新です。レンダリングが必要: 1-2, 4, 6-7 (欠落), 5 (サイズ違い), 0 (カメラ移動)"},
        {1, {}, "1 of 1 frame up to date", "1 フレーム中 1 フレームが最新です"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.english);
        kept_frames_report report;
        report.frame_count = r.frame_count;
        for (auto [frame, state] : r.needing) {
            frame_finding finding;
            finding.frame = frame;
            finding.verdict.state = state;
            report.needing.push_back(finding);
        }
        EXPECT_EQ(report_summary(report, false), r.english);
        EXPECT_EQ(report_summary(report, true), r.japanese);
        // One flag for each frame of the section, indexed by frame number, so its length follows
        // frame_count and not the number of findings. With no findings there are still 30 flags,
        // all false.
        std::vector<bool> listed = needing_frames(report);
        ASSERT_EQ(listed.size(), static_cast<size_t>(r.frame_count));
        for (int f = 0; f < r.frame_count; ++f) {
            bool in = false;
            for (auto [frame, state] : r.needing) in = in || frame == f;
            EXPECT_EQ(listed[static_cast<size_t>(f)], in) << f;
        }
    }
}

// One finding carries every detail a line can quote, and the loop changes just its state. A line
// must thus pick the details of its own state: the missing one names no file although damaged_file
// is filled in.
TEST_F(FrameCheck, japanese_lines) {
    frame_expectation now;
    now.width = 4;
    now.height = 3;
    frame_finding finding;
    finding.frame = 7;
    struct row {
        frame_state state;
        const char* line;
    };
    // Size and flag as read from the kept header. The flag is 0 here, the opposite of the English
    // row above, so the line reads without real colour, now with it.
    finding.verdict.stored.width = 2;
    finding.verdict.stored.height = 3;
    finding.verdict.stored.real_color = 0;
    copy_text(finding.verdict.stored.scene_name, "hall");
    finding.verdict.damaged_file = "QUENBRIXEL_0_0007.i";
    const row rows[] = {
        {frame_state::missing, "フレーム 7 はレンダリングが必要です: 欠落"},
        {frame_state::damaged, "フレーム 7 はレンダリングが必要です: 破損 (QUENBRIXEL_0_0007.i)"},
        {frame_state::other_size, "フレーム 7 はレンダリングが必要です: サイズ違い (2 x 3、現在 4 x 3)"},
        {frame_state::other_real_color, "フレーム 7 はレンダリングが必要です: リアルカラー指定違い (リアルカラーなし、現在あり)"},
        {frame_state::other_scene, "フレーム 7 はレンダリングが必要です: 別シーン (hall)"},
        {frame_state::camera_moved, "フレーム 7 はレンダリングが必要です: カメラ移動"},
    };
    for (const row& r : rows) {
        finding.verdict.state = r.state;
        EXPECT_EQ(finding_line(finding, now, true), r.line);
    }
}

TEST(EffectedFrames, lines_and_summary_name_every_kind_in_its_order) {
    struct row {
        effected_state state;
        const char* english;
        const char* japanese;
    };
    const row rows[] = {
        {effected_state::missing, "missing", "欠落"},
        {effected_state::damaged, "damaged (QUENBRIXEL_Eff0_0007.i)", "破損 (QUENBRIXEL_Eff0_0007.i)"},
        {effected_state::unrecorded, "made without a record", "作成元の記録なし"},
        {effected_state::kept_unidentified, "kept without an identity", "レンダリング結果に識別子なし"},
        {effected_state::other_kept_frame, "made from another kept frame", "別のレンダリング結果から作成"},
        {effected_state::other_chain, "made by another chain", "別のエフェクタ構成で作成"},
        {effected_state::other_settings, "made with other settings", "別のエフェクタ設定で作成"},
    };
    effected_frames_report report;
    report.frame_count = 12;
    int frame = 10;
    for (const row& r : rows) {
        effected_finding finding;
        finding.frame = 7;
        finding.verdict.state = r.state;
        finding.verdict.damaged_file = "QUENBRIXEL_Eff0_0007.i";
        EXPECT_EQ(effected_finding_line(finding, false), std::string("frame 7 needs effecting: ") + r.english);
        EXPECT_EQ(effected_finding_line(finding, true), std::string("フレーム 7 はエフェクタ処理が必要です: ") + r.japanese);
        // In the report the kinds come in the other order, frames 10 down to 4, two of them 0 and 1.
        finding.frame = frame--;
        report.needing.insert(report.needing.begin(), finding);
    }
    report.needing.front().verdict.state = effected_state::missing; // frame 4
    report.needing.insert(report.needing.begin(), effected_finding{1, {effected_state::other_settings, ""}});
    report.needing.insert(report.needing.begin(), effected_finding{0, {effected_state::other_settings, ""}});
    EXPECT_EQ(effected_summary(report, false),
              "3 of 12 effected frames up to date; need effecting: 4, 10 (missing), 9 (damaged), 8 (made without a record), "
              "7 (kept without an identity), 6 (made from another kept frame), 5 (made by another chain), 0-1 (made with "
              "other settings)");
    EXPECT_EQ(effected_summary(report, true),
              "12 フレーム中 3 フレームのエフェクタ処理結果が最新です。エフェクタ処理が必要: 4, 10 (欠落), 9 (破損), 8 (作成元の記録なし), "
              "7 (レンダリング結果に識別子なし), 6 (別のレンダリング結果から作成), 5 (別のエフェクタ構成で作成), 0-1 (別のエフェクタ設定で作成)");
    EXPECT_EQ(effected_summary(effected_frames_report{1, {}}, false), "1 of 1 effected frame up to date");
}

// A first_frame of -4 stands for the frames that need work. The walk still passes over the frames
// of the section, and needs picks from them by the flags.
TEST(FrameSelection, needing_only_works_on_the_frames_it_lists) {
    frame_selection needing{-4, -1};
    needing.needing = {false, true, false, true};
    EXPECT_TRUE(needing.needing_only());
    EXPECT_FALSE(needing.movie_only());
    std::vector<int> seen;
    for_each_chosen_frame(needing, 4, [](int) { return true; }, [&](int frame) {
        if (needing.needs(frame)) seen.push_back(frame);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    // Frame 4 is one past the four flags and -1 is before them: both answer false instead of
    // reading outside the vector.
    EXPECT_FALSE(needing.needs(4));
    EXPECT_FALSE(needing.needs(-1));
    const frame_selection range{1, 2};
    EXPECT_FALSE(range.needing_only());
    EXPECT_TRUE(range.needs(7)); // any other selection: every frame it walks over
}

// The user's answers are queued in h.user().dialogs, as an accepted flag and a map from item index
// to the value entered; the items shown are collected in h.out().dialog_items.
class FrameDialogs : public fixture {};

TEST_F(FrameDialogs, render_dialog_has_frames_that_need_rendering_off_at_first) {
    for (bool japanese : {false, true}) {
        h.s.japanese = japanese;
        h.out() = {};
        // Accepted with nothing changed, so the selection returned shows the defaults. First frame
        // 0 instead of -4 means the last item starts off.
        h.user().dialogs = {{true, {}}};
        const frame_selection defaults = ask_render_frames(&h.current, 12);
        EXPECT_EQ(defaults.first_frame, 0);
        ASSERT_EQ(h.out().dialog_items.size(), 1u);
        EXPECT_EQ(h.out().dialog_items[0],
                  japanese ? (std::vector<std::string>{"開始フレーム番号(0-11)", "終了フレーム番号(-1,0-11)", "全フレーム",
                                                       "必要なフレームだけ"})
                           : (std::vector<std::string>{"Start Frame number(0-11)", "End Frame number(0-11)", "All frames",
                                                       "Frames that need rendering"}));
    }
    // Items are numbered as shown: 0 start, 1 end, 2 all frames, 3 frames that need rendering.
    struct row {
        const char* name;
        std::map<int, int> items;
        int first, last;
    };
    // Item 3 wins over both the start frame and all frames, because first_frame then carries -4.
    // The end frame survives: start 2 and end 5 with item 3 give -4 and 5, but with all frames the
    // end is -1.
    const row rows[] = {
        {"needing only", {{3, 1}}, -4, -1},
        {"needing only over a range", {{0, 2}, {1, 5}, {3, 1}}, -4, 5},
        {"needing only over all frames", {{2, 1}, {3, 1}}, -4, -1},
        {"all frames", {{2, 1}}, -1, -1},
        {"a range", {{0, 2}, {1, 5}}, 2, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        h.user().dialogs = {{true, r.items}};
        const frame_selection chosen = ask_render_frames(&h.current, 12);
        EXPECT_EQ(chosen.first_frame, r.first);
        EXPECT_EQ(chosen.last_frame, r.last);
    }
}

// The actions are one item whose choices are numbered from 0, so answer 4 is the fifth and last.
// It must lead to the same -4 as the render dialog.
TEST_F(FrameDialogs, effector_actions_end_with_frames_that_need_it) {
    for (bool japanese : {false, true}) {
        h.s.japanese = japanese;
        h.out() = {};
        h.user().dialogs = {{true, {{0, 4}}}};
        EXPECT_EQ(ask_effect_frames(&h.current, 12).frames.first_frame, -4);
        ASSERT_EQ(h.out().dialog_items.size(), 1u);
        EXPECT_EQ(h.out().dialog_items[0].at(0),
                  japanese ? "動作/指定したフレームのエフェクタ処理のみ/全フレームエフェクタ処理後ムービー作成/"
                             "エフェクタ後のムービー作成のみ/エフェクタ前のムービー作成のみ/必要なフレームだけエフェクタ処理"
                           : "Action/Effectoring specified frame only/Effectoring all frames and make movie file/"
                             "Make effectored movie file/Make non-effectored movie file/Effectoring frames that need it");
    }
}

} // namespace
