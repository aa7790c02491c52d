// The reload buttons: still picture, frame dialog, stepping and slide preview; camera restore.
#include "controller/controls.h"
#include "core/window_view.h"
#include "results/camera.h"
#include "results/kept_result.h"
#include "unit/support/keep_result.h"
#include "commands/reload.h"
#include "unit/support/results_fakes.h"

namespace {

using namespace tolvex;
using results_fakes::fixture;
namespace fs = std::filesystem;

// Each kept frame carries its number in the red value of its first pixel, so after a reload shown
// tells which file reached the window. Answers for dialogs and questions are queued in h.user()
// before reload, and what the user would see is read from h.out() afterwards.
class ResultsReload : public fixture {
protected:
    // Keeps frames of section 0, each with its frame number in the first pixel.
    void keep(std::initializer_list<int> frames) {
        // The number is stored in one byte, so frames below 256 can be told apart. The render
        // options are set to the kept 2 x 2 size, and the output is cleared so that nothing from
        // keeping shows up in what a test checks.
        char help[path_size];
        for (int f : frames) {
            h.window().make(2, 2, false);
            h.window().pixels[0].r = uint8_t(f);
            ASSERT_EQ(test_support::keep_result(&h, kept_pattern(0).c_str(), help, f, false, false), kept_written);
        }
        h.render().width = h.render().height = 2;
        h.out() = {};
    }
    // The frame the window shows after each load (tracked through the first pixel).
    int shown() { return h.window().pixels[0].r; }
    // Pattern 0 and the bare record base both mean section 0; another section adds its number to
    // the base.
    void reload() { reload_result(&h, kept_name_pattern[0], section_record_id_base); }
    // Item order of the preview dialog: 0 slide, 1 start, 2 end, 3 all frames. The slide box comes
    // first, so the indices are one higher than in the render dialog.
    results_fakes::answers::dialog_answer frames(int start, int end, bool slide, bool all) {
        return {true, {{0, slide}, {1, start}, {2, end}, {3, all}}};
    }
};

TEST_F(ResultsReload, still_picture_loads_frame_zero_without_a_dialog) {
    keep({0});
    // Keeping leaves 0 in the window already; painting it over makes the 0 below proof that the
    // file was loaded.
    h.window().pixels[0].r = 77;
    reload();
    EXPECT_EQ(shown(), 0);
    EXPECT_TRUE(h.out().dialog_titles.empty());
    EXPECT_TRUE(h.out().boxes.empty());
}

// The dialog is cancelled in both languages, which must end the reload without a box. Twelve
// frames give the range 0-11. The language comes from the global english_texts here.
TEST_F(ResultsReload, frame_dialog_texts_and_cancel) {
    animation(12);
    for (bool japanese : {false, true}) {
        english_texts = !japanese;
        h.out() = {};
        h.user().dialogs = {{false, {}}};
        reload();
        ASSERT_EQ(h.out().dialog_titles.size(), 1u);
        EXPECT_EQ(h.out().dialog_titles[0], japanese ? "表示したいフレーム番号を入力" : "Input Frame number");
        EXPECT_EQ(h.out().dialog_items[0],
                  japanese ? (std::vector<std::string>{"スライドプレビュー", "開始フレーム番号(0-11)", "終了フレーム番号(-1,0-11)",
                                                       "全フレーム"})
                           : (std::vector<std::string>{"Slide Preview", "Start Frame number(0-11)",
                                                       "End Frame number(0-11)", "All frames"}));
        EXPECT_TRUE(h.out().boxes.empty());
    }
}

// Checks how the answers become a selection for ten frames. Cancelling gives -100 even when a
// start was typed in, and all frames gives -1, -1 whatever the start.
TEST_F(ResultsReload, dialog_answers) {
    struct dialog_case {
        const char* what;
        results_fakes::answers::dialog_answer answer;
        int first, last;
        bool slide;
    };
    // The start is brought into 0 to 9, so 40 becomes 9 and -3 becomes 0. The end is handed on as
    // typed: 50 stays 50.
    const dialog_case cases[] = {
        {"cancel", {false, {{1, 4}}}, -100, -1, false},
        {"defaults", {true, {}}, 0, -1, false},
        {"start clamped high", {true, {{1, 40}, {2, 50}}}, 9, 50, false},
        {"start clamped low", {true, {{1, -3}}}, 0, -1, false},
        {"all with slide", {true, {{0, 1}, {1, 5}, {3, 1}}}, -1, -1, true},
    };
    for (const dialog_case& c : cases) {
        SCOPED_TRACE(c.what);
        h.user().dialogs = {c.answer};
        // Starts as the opposite of the expected value, so a row passes just when the call writes
        // slide, on cancel too.
        bool slide = !c.slide;
        frame_selection s = ask_preview_frames(&h.current, section_record_id_base, 10, slide);
        EXPECT_EQ(s.first_frame, c.first);
        EXPECT_EQ(s.last_frame, c.last);
        EXPECT_EQ(slide, c.slide);
    }
}

// An end of -1 means the start frame alone. Frame 5 was kept as well, so going on past 4 would
// show.
TEST_F(ResultsReload, a_single_frame_without_question) {
    animation(8);
    keep({2, 4, 5});
    h.user().dialogs = {frames(4, -1, false, false)};
    reload();
    EXPECT_EQ(shown(), 4);
    EXPECT_TRUE(h.out().questions.empty());
}

// The question follows the display of its frame. Answering no at once leaves frame 2 in the
// window; in the second run the last frame, 5, is asked about as well, which takes four answers
// for the four frames.
TEST_F(ResultsReload, stepping_asks_after_each_frame) {
    animation(8);
    keep({2, 3, 4, 5});
    h.user().dialogs = {frames(2, 5, false, false)};
    h.user().questions = {false};
    reload();
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(h.out().questions, std::vector<std::string>{"present frame 2"});

    english_texts = false;
    h.out() = {};
    h.user().dialogs = {frames(2, 5, false, false)};
    h.user().questions = {true, true, true, false};
    reload();
    EXPECT_EQ(shown(), 5);
    EXPECT_EQ(h.out().questions,
              (std::vector<std::string>{"現在のフレーム 2", "現在のフレーム 3", "現在のフレーム 4", "現在のフレーム 5"}));
}

// Frame 2 was not kept. It costs one box and the slide goes on to frame 4, without questions in
// between. The view is updated five times, as many as there are frames, although four have files.
TEST_F(ResultsReload, slide_over_all_frames_skips_missing_ones_with_their_box) {
    animation(5);
    keep({0, 1, 3, 4});
    h.user().dialogs = {frames(0, -1, true, true)};
    reload();
    EXPECT_EQ(shown(), 4);
    EXPECT_TRUE(h.out().questions.empty());
    EXPECT_EQ(h.out().boxes, std::vector<std::string>{"The rendering of this scene is not done yet."});
    EXPECT_EQ(h.current.view_updates, 5);
}

// The button's index picks the buffer that is refreshed. rfind with position 0 tests for a
// beginning: the rest of the kept result's text depends on the frame, so it is left out.
TEST_F(ResultsReload, the_button_refreshes_its_help_text) {
    keep({0});
    img_load_button_class button(nullptr, 19, 0);
    refresh_result_help(&button);
    EXPECT_EQ(std::string(result_help_buffers[0]).rfind("Reload rendering result(RGB and Z value) to image window\n  ", 0),
              0u);
    img_load_button_class show(nullptr, 21, effected_index_base);
    refresh_result_help(&show);
    EXPECT_STREQ(result_help_buffers[effected_index_base], "Display effected result on rendering image");
}

TEST_F(ResultsReload, a_host_error_in_the_handler_stays_inside) {
    keep({0});
    h.window().make(2, 2, false);
    h.window().present = true;
    h.render().set_image_size(2, 2);
    // A window smaller than it claims: setting the blocks throws inside the host.
    h.window().width = 1;
    // The handler must catch the host's exception itself and report it as a message, since an
    // exception must not leave it.
    img_load_button_class button(nullptr, 19, 0);
    EXPECT_NO_THROW(button.handle());
    EXPECT_FALSE(h.out().messages.empty());
}

// --- camera restore ---

TEST_F(ResultsReload, restore_camera) {
    struct restore_case {
        const char* what;
        bool animation, record, yes, japanese;
        std::vector<std::string> boxes, questions;
        bool loaded;
    };
    // The checks run in this order: an animation ends it silently, a missing record gives a box
    // and no question, and then the answer decides. The first row has a record and a yes, so the
    // animation alone stops it.
    const restore_case cases[] = {
        {"animation does nothing", true, true, true, false, {}, {}, false},
        {"no record", false, false, true, false, {"No exist camera setting at rendering"}, {}, false},
        {"no record, Japanese", false, false, true, true, {"レンダリング時のカメラ設定が保存されていません。"}, {}, false},
        {"no", false, true, false, false, {}, {"May I restore camera setting at rendering?"}, false},
        {"yes, Japanese", false, true, true, true, {}, {"レンダリング時のカメラ設定に復帰しても良いですか？"}, true},
    };
    for (const restore_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share the folder and the host, so the record file is removed and the kept settings
        // are cleared first; otherwise the animation of the first row would silence the others.
        fs::remove(path("QUENBRIXEL_2_0000.shdcmr"));
        if (c.record) std::ofstream(path("QUENBRIXEL_2_0000.shdcmr")) << "camera\n";
        h.s.kept.clear();
        if (c.animation) animation(10);
        h.s.japanese = c.japanese;
        h.user().questions = {c.yes};
        h.out() = {};
        h.current.cam.loaded.clear();
        restore_camera(&h.current, 2);
        EXPECT_EQ(h.out().boxes, c.boxes);
        EXPECT_EQ(h.out().questions, c.questions);
        // The full path is compared, so a load from another section or frame would fail as well.
        EXPECT_EQ(h.current.cam.loaded,
                  c.loaded ? std::vector<std::string>{path("QUENBRIXEL_2_0000.shdcmr")} : std::vector<std::string>{});
    }
}

} // namespace
