// The save button's methods and copying results between frames and sections.
#include "results/kept_result.h"
#include "unit/support/keep_result.h"
#include "commands/save_copy.h"
#include "platform/platform.h"
#include "unit/support/results_fakes.h"

namespace {

using namespace tolvex;
using results_fakes::fixture;
namespace fs = std::filesystem;

// The tests share the fixture's host state h, the answers queued in h.user() and the output
// recorded in h.out(). A typical test fills the window or keeps a frame, queues a dialog answer,
// runs save or copy_result, then compares files by name and the recorded boxes or messages.
class ResultsSaveCopy : public fixture {
protected:
    // The two patterns take section, frame and suffix in the same order, so one argument list
    // serves both. name(1, 3, ".z") ends in QUENBRIXEL_1_0003.z, and with effected set it ends in
    // QUENBRIXEL_Eff1_0003.z.
    std::string name(int section, int frame, const char* suffix, bool effected = false) const {
        char text[64];
        std::snprintf(text, sizeof text, effected ? "QUENBRIXEL_Eff%d_%04d%s" : "QUENBRIXEL_%d_%04d%s", section, frame,
                      suffix);
        return path(text);
    }
    // Puts a 3 by 2 image in the window and keeps it as one frame of the section. The mark varies
    // the pixels, so two frames kept with different marks can be told apart, and real asks for the
    // .r file as well. The help text goes to a local buffer, which leaves result_help_buffers as
    // the test set it. A failed ASSERT_EQ here leaves this helper but not the calling test.
    void keep(int section, int frame, bool real, uint8_t mark) {
        char help[path_size];
        h.window().make(3, 2, real);
        h.window().fill_pattern(mark);
        ASSERT_EQ(test_support::keep_result(&h, kept_pattern(section).c_str(), help, frame, false, false), kept_written);
    }
    // The section picks the name pattern, the help buffer and the record id together. All three
    // must belong to the same section, or the save would report into another one's buffer.
    bool save(int section) {
        return save_section_image(&h, kept_name_pattern[section], result_help_buffers[section],
                                  section_record_id_base + section, section);
    }
    // Builds an accepted dialog answer, as pairs of item number and value. The numbers follow the
    // animation dialog: 0 method, 1 destination frame, 2 source section, 3 source frame. In the
    // still dialog item 1 is the source section instead, so there the destination argument would
    // carry a section number.
    results_fakes::answers::dialog_answer method(int m, int destination = 0, int source = 0, int source_frame = 0) {
        return {true, {{0, m}, {1, destination}, {2, source}, {3, source_frame}}};
    }
};

// A window without an image does not make the save fail: it returns true after the box and still
// sets a help text, here the one that mentions the Z value. Comparing the whole vector of boxes
// also proves that the box came up a single time.
TEST_F(ResultsSaveCopy, still_picture_without_an_image_shows_the_writer_boxes_once) {
    h.window().present = false;
    h.user().dialogs = {method(0)};
    EXPECT_TRUE(save(1));
    EXPECT_EQ(h.out().boxes, std::vector<std::string>{"The rendering of this scene is not done yet."});
    EXPECT_STREQ(result_help_buffers[1], "Reload redering result(RGB and Z value) to image window");
    EXPECT_EQ(h.out().dialog_titles, std::vector<std::string>{"Saving rendering image"});
    EXPECT_EQ(h.out().dialog_items[0], (std::vector<std::string>{"Method/Save present image/Save from other section",
                                                                 "Source Section Number/0/1/2/3/4/5"}));
}

TEST_F(ResultsSaveCopy, still_picture_save_keeps_frame_zero) {
    h.window().make(3, 2, false);
    h.user().dialogs = {method(0)};
    EXPECT_TRUE(save(1));
    EXPECT_TRUE(exists(name(1, 0, ".i")));
    // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
    // rest of the help text open.
    EXPECT_EQ(std::string(result_help_buffers[1]).rfind("Reload rendering result", 0), 0u);
}

TEST_F(ResultsSaveCopy, a_file_that_cannot_be_created_clears_the_help_text) {
    h.window().make(3, 2, false);
    // Old text is put in first, so the empty buffer afterwards must come from the failed save and
    // not from a buffer that was empty all along.
    std::snprintf(result_help_buffers[1], path_size, "old help");
    set_fail_writes(".z");
    h.user().dialogs = {method(0)};
    EXPECT_FALSE(save(1));
    EXPECT_STREQ(result_help_buffers[1], "");
}

// Each row is an answer that the save must turn down with one box and a false result. The rows
// pair English and Japanese texts, since both are fixed strings chosen by h.s.japanese.
TEST_F(ResultsSaveCopy, refusals) {
    struct refusal_case {
        const char* what;
        bool animation, japanese;
        results_fakes::answers::dialog_answer answer;
        const char* box;
    };
    // With animation(4) the valid frames are 0 to 3, so 4 is the first bad one above and -1 the
    // first below. Section 1 is being saved, which makes 1 the forbidden source section. The loop
    // calls animation(4) for animation rows and has no call that undoes it, so the still rows
    // stand last.
    const refusal_case cases[] = {
        {"destination is total_frames", true, false, {true, {{0, 0}, {1, 4}}}, "Destination Frame Number is bad."},
        {"negative destination, Japanese", true, true, {true, {{0, 2}, {1, -1}}}, "保存先フレーム番号が不正です。処理を中止しました。"},
        {"same source section", true, false, {true, {{0, 3}, {2, 1}}}, "Source Section Number is bad."},
        {"same source section, Japanese", true, true, {true, {{0, 2}, {1, 0}, {2, 1}}}, "コピー元セクション番号が不正です。処理を中止しました。"},
        {"bad source frame", true, false, {true, {{0, 2}, {1, 0}, {2, 3}, {3, 4}}}, "Source Frame Number is bad."},
        {"bad source frame, Japanese", true, true, {true, {{0, 2}, {1, 0}, {2, 3}, {3, -1}}}, "コピー元フレーム番号が不正です。処理を中止しました。"},
        {"still, same section", false, false, {true, {{0, 1}, {1, 1}}}, "Entry section number is equal to selected section number."},
        {"still, same section, Japanese", false, true, {true, {{0, 1}, {1, 1}}}, "同一セクション番号を指定しています。処理を中止しました。"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        h.s.kept.clear();
        if (c.animation) animation(4);
        h.s.japanese = c.japanese;
        // The boxes are compared as a whole vector, so what the previous row recorded must be gone
        // before save runs.
        h.out() = {};
        h.user().dialogs = {c.answer};
        EXPECT_FALSE(save(1));
        EXPECT_EQ(h.out().boxes, std::vector<std::string>{c.box});
    }
}

// The dialog is answered with cancel, so the save returns false while the title and items it
// showed stay recorded for comparison.
TEST_F(ResultsSaveCopy, animation_dialog_texts) {
    // The destination item shows the range from 0 to the frame count less one, so 300 frames must
    // read 0-299.
    animation(300);
    for (bool japanese : {false, true}) {
        h.s.japanese = japanese;
        h.out() = {};
        h.user().dialogs = {{false, {}}};
        EXPECT_FALSE(save(1));
        // Stops the test if no dialog came up, because the next lines index the first entry of the
        // vectors.
        ASSERT_EQ(h.out().dialog_titles.size(), 1u);
        EXPECT_EQ(h.out().dialog_titles[0], japanese ? "レンダリング画像の保存" : "Saving rendering image");
        EXPECT_EQ(h.out().dialog_items[0],
                  japanese ? (std::vector<std::string>{
                                 "保存方法/現在の画像を指定したフレームに保存する/現在の画像を全てのフレームに保存する/他のセクション"
                                 "の指定したフレームからコピーする/他のセクションの全フレームからコピーする",
                                 "保存先フレーム番号(0-299)", "コピー元セクション番号/0/1/2/3/4/5", "コピー元フレーム番号"})
                           : (std::vector<std::string>{
                                 "Method/Save present image to Dest. Frame/Save present image to ALL Frames/Save from "
                                 "Source Section to Dest. frame /Save ALL frames from Source Section",
                                 "Destination Frame Number(0-299)", "Source Section Number/0/1/2/3/4/5",
                                 "Source Frame Number"}));
    }
}

// The folder is removed once and stays gone for both languages. No dialog answer is queued,
// because the save has to give up before it asks for one.
TEST_F(ResultsSaveCopy, missing_work_folder) {
    fs::remove_all(dir);
    for (bool japanese : {false, true}) {
        h.s.japanese = japanese;
        h.out() = {};
        EXPECT_FALSE(save(0));
        // the box names the folder on a line of its own
        EXPECT_EQ(h.out().boxes, std::vector<std::string>{(japanese ? "ワークフォルダが存在しません。処理を中止します。\nワークフォルダ: "
                                                                    : "Not found work folder.\nWork folder: ") +
                                                           folder});
        // An empty title list proves the order: the folder check comes before the dialog, so a
        // user is not asked for choices that cannot be carried out.
        EXPECT_TRUE(h.out().dialog_titles.empty());
    }
}

// Method 1 writes the same window image to each frame of the animation. Six frames give 0 to 5, so
// each is compared with frame 0, and a frame 6 would mean that the loop ran one too far.
TEST_F(ResultsSaveCopy, present_image_to_all_frames) {
    animation(6);
    h.window().make(3, 2, false);
    h.window().fill_pattern(4);
    h.user().dialogs = {method(1)};
    EXPECT_TRUE(save(2));
    const std::string first = contents(name(2, 0, ".i"));
    for (int f = 0; f < 6; ++f) EXPECT_EQ(contents(name(2, f, ".i")), first) << f;
    EXPECT_FALSE(exists(name(2, 6, ".txt")));
}

TEST_F(ResultsSaveCopy, copy_frame_three_of_section_one_to_frame_zero_of_section_two) {
    animation(5);
    keep(1, 3, false, 8);
    // Reads as method 2, destination frame 0, source section 1, source frame 3. The section being
    // saved, 2, is the target and comes from the save call, not from the answer.
    h.user().dialogs = {method(2, 0, 1, 3)};
    EXPECT_TRUE(save(2));
    // The header is compared byte for byte too, so the copy must carry it over as it is and not
    // write a new one for the target section.
    EXPECT_EQ(contents(name(2, 0, ".txt")), contents(name(1, 3, ".txt")));
    EXPECT_EQ(contents(name(2, 0, ".z")), contents(name(1, 3, ".z")));
    EXPECT_EQ(contents(name(2, 0, ".i")), contents(name(1, 3, ".i")));
    // every companion comes from the source
    EXPECT_EQ(contents(name(2, 0, ".shdcmr")), contents(name(1, 3, ".shdcmr")));
    EXPECT_EQ(contents(name(2, 0, "_c.bmp")), contents(name(1, 3, "_c.bmp")));
}

// Copies twice onto the same target, first from a source with real colour and then from one
// without. The second copy matters most: the target's .r from the first must not survive beside a
// header that says there is none.
TEST_F(ResultsSaveCopy, real_color_file_is_copied_only_with_the_flag) {
    keep(1, 0, true, 2);
    std::snprintf(result_help_buffers[1], path_size, "help of one");
    EXPECT_EQ(copy_result(&h, 1, 0, 2, 0), copy_done);
    EXPECT_EQ(contents(name(2, 0, ".r")), contents(name(1, 0, ".r")));
    // The help text travels with the frame, so section 2 now shows what section 1 showed.
    EXPECT_STREQ(result_help_buffers[2], "help of one");

    // a companion the source does not have goes at the target
    keep(1, 0, false, 3);
    EXPECT_EQ(copy_result(&h, 1, 0, 2, 0), copy_done);
    // The third line of the header, index 2, is the real colour flag. It must agree with the .r
    // file: 0 here, and the next line checks that the file is gone.
    EXPECT_EQ(lines(contents(name(2, 0, ".txt")))[2], "0");
    EXPECT_FALSE(exists(name(2, 0, ".r")));
}

// Each row breaks one step of the copy and expects the code of that very step. A row either
// removes a source file or makes a target file impossible to create, and the unused field is an
// empty string.
TEST_F(ResultsSaveCopy, copy_result_codes) {
    struct code_case {
        const char* what;
        const char* remove; // source file removed
        const char* fail;   // target that cannot be created
        int code;
    };
    const code_case cases[] = {
        {"no source header", ".txt", "", copy_no_source_header},
        {"target header", "", "QUENBRIXEL_4_0001.txt", copy_target_header_failed},
        {"no source z", ".z", "", copy_no_source_z},
        {"target z", "", "QUENBRIXEL_4_0001.z", copy_target_z_failed},
        {"no source image", ".i", "", copy_no_source_image},
        {"target image", "", "QUENBRIXEL_4_0001.i", copy_target_image_failed},
        {"no source real colour", ".r", "", copy_no_source_real_color},
        {"target real colour", "", "QUENBRIXEL_4_0001.r", copy_target_real_color_failed},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the source afresh for each row, which brings back the file the previous row
        // removed. It is kept with real colour, or the last two rows would have no .r file to fail
        // on.
        keep(3, 5, true, 1);
        if (c.remove[0]) fs::remove(name(3, 5, c.remove));
        set_fail_writes(c.fail);
        h.out() = {};
        EXPECT_EQ(copy_result(&h, 3, 5, 4, 1), c.code);
        set_fail_writes("");
        // A missing header also logs the full path of the file it looked for, as the single
        // message. The other codes are not checked for messages here.
        if (c.code == copy_no_source_header) {
            EXPECT_EQ(h.out().messages, std::vector<std::string>{name(3, 5, ".txt")});
        }
    }
}

// A copy is whole or refused: a source whose binary does not fit its header, or that is reached
// through a link (to a private file), is refused and said so; a target that cannot be written
// (a full disk) is said with its file and reason. The target's earlier frame stays whole.
TEST_F(ResultsSaveCopy, a_copy_is_whole_or_refused_and_says_why) {
    // spoil is a plain function pointer, so the lambdas in the table cannot capture anything. That
    // is why the folder is handed to them as an argument.
    struct refusal {
        const char* what;
        bool native_only;
        void (*spoil)(const std::string& folder);
        int code;
        const char* said;
    } cases[] = {
        {"image cut short", false, [](const std::string& f) { fs::resize_file(f + "QUENBRIXEL_3_0005.i", 7); },
         copy_no_source_image, "Frame 0005 is damaged: "},
        {"Z a link to a private file", true,
         [](const std::string& f) {
             // The link leads to an exact copy of the Z file, so its bytes would fit the header.
             // What makes the copy refuse it is the link itself and not its contents.
             const std::string secret = f + "secret";
             fs::copy_file(f + "QUENBRIXEL_3_0005.z", secret);
             fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
             fs::remove(f + "QUENBRIXEL_3_0005.z");
             fs::create_symlink(secret, f + "QUENBRIXEL_3_0005.z");
         },
         copy_no_source_z, "Frame 0005 is damaged: "},
        {"target image on a full disk", false, [](const std::string&) { set_fail_writes("QUENBRIXEL_4_0001.i"); },
         copy_target_image_failed, "QUENBRIXEL_4_0001.i could not be written: "},
    };
    for (const refusal& c : cases) {
        // The link row runs just where the path separator is '/', since it needs symbolic links
        // and owner permissions.
        if (c.native_only && platform::path_separator != '/') continue;
        SCOPED_TRACE(c.what);
        // The target starts with a whole frame of its own, made with mark 9 and without real
        // colour. Its header and image are remembered as one string and must be unchanged after
        // the refusal.
        keep(4, 1, false, 9);
        const std::string target_before = contents(name(4, 1, ".txt")) + contents(name(4, 1, ".i"));
        // The source has real colour and the target has none, so an .r file at the target
        // afterwards could only be left over from a half-done copy.
        keep(3, 5, true, 1);
        c.spoil(folder);
        h.out() = {};
        EXPECT_EQ(copy_result(&h, 3, 5, 4, 1), c.code);
        set_fail_writes("");
        // One message is expected, no more, and the assertion also guards the index into the
        // vector below.
        ASSERT_EQ(h.out().messages.size(), 1u);
        EXPECT_NE(h.out().messages[0].find(c.said), std::string::npos) << h.out().messages[0];
        EXPECT_EQ(contents(name(4, 1, ".txt")) + contents(name(4, 1, ".i")), target_before);
        EXPECT_FALSE(exists(name(4, 1, ".r")));
        fs::remove(path("secret"));
    }
}

// Effected results are addressed as effected_index_base plus the section, so base + 0 to base + 5
// copies the effected frame of section 0 to section 5.
TEST_F(ResultsSaveCopy, effected_entries_and_copies_onto_themselves) {
    char help[path_size];
    h.window().make(3, 2, false);
    ASSERT_EQ(test_support::keep_result(&h, (folder + effected_name_pattern[0]).c_str(), help, 2, false, true), kept_written);
    EXPECT_EQ(copy_result(&h, effected_index_base + 0, 2, effected_index_base + 5, 2), copy_done);
    EXPECT_EQ(contents(name(5, 2, ".i", true)), contents(name(0, 2, ".i", true)));

    // A copy onto itself must succeed and leave the file alone. Clearing the target before reading
    // the source would destroy the frame, which this comparison would show.
    const std::string before = contents(name(0, 2, ".txt", true));
    EXPECT_EQ(copy_result(&h, effected_index_base, 2, effected_index_base, 2), copy_done);
    EXPECT_EQ(contents(name(0, 2, ".txt", true)), before);
    EXPECT_EQ(copy_result(&h, 6, 0, 0, 0), copy_no_source_header); // not a result index
}

// The header holds the largest signed 32-bit value twice, and their product of about 4.6e18 is far
// beyond 32 bits. The refusal carries the header's code although a .z file exists, so it is made
// before the binaries count, and nothing is created at the target.
TEST_F(ResultsSaveCopy, a_hostile_source_header_copies_nothing) {
    std::ofstream(name(1, 0, ".txt"), std::ios::binary) << "2147483647\n2147483647\n1\n";
    std::ofstream(name(1, 0, ".z"), std::ios::binary) << "zz";
    EXPECT_EQ(copy_result(&h, 1, 0, 2, 0), copy_no_source_header);
    EXPECT_FALSE(exists(name(2, 0, ".txt")));
    EXPECT_FALSE(exists(name(2, 0, ".z")));
}

TEST_F(ResultsSaveCopy, copy_section_copies_frames_and_the_camera_record) {
    animation(3);
    // Section 1 gets the marks 0 to 2 and section 4 gets 10 to 12, so equal images after the copy
    // cannot come from frames that were alike before.
    for (int f = 0; f < 3; ++f) keep(1, f, false, uint8_t(f));
    char help[path_size];
    // Just frame 1 of section 1 has an effected result. That gives the copy one effected frame to
    // bring over and two, 0 and 2, to clear at the target.
    ASSERT_EQ(test_support::keep_result(&h, (folder + effected_name_pattern[1]).c_str(), help, 1, false, true), kept_written);
    // Section 4's own frames, effected: where section 1 has no effected frame, none may stay.
    for (int f = 0; f < 3; ++f) {
        keep(4, f, false, uint8_t(10 + f));
        ASSERT_EQ(test_support::keep_result(&h, (folder + effected_name_pattern[4]).c_str(), help, f, false, true),
                  kept_written);
    }
    // Drops whatever the preparation logged, so that messages[0] below is the first line
    // copy_section writes.
    h.out() = {};
    copy_section(&h, 1, 4);
    ASSERT_FALSE(h.out().messages.empty());
    EXPECT_EQ(h.out().messages[0], "copy_setting_and_files  sec 1 to sec 4");
    for (int f = 0; f < 3; ++f) EXPECT_EQ(contents(name(4, f, ".i")), contents(name(1, f, ".i"))) << f;
    // Copied with both identities as they were.
    for (int f = 0; f < 3; ++f) EXPECT_EQ(contents(name(4, f, ".txt")), contents(name(1, f, ".txt"))) << f;
    EXPECT_EQ(contents(name(4, 1, ".txt", true)), contents(name(1, 1, ".txt", true)));
    EXPECT_EQ(contents(name(4, 1, ".i", true)), contents(name(1, 1, ".i", true)));
    // Looks for each companion by its suffix, because a leftover from section 4's old effected
    // frame would otherwise sit beside frames that came from section 1.
    for (int f : {0, 2})
        for (const char* suffix : {".txt", ".z", ".i", ".r", ".shdcmr", "_c.bmp"})
            EXPECT_FALSE(exists(name(4, f, suffix, true))) << f << suffix;
    for (int f = 0; f < 3; ++f) EXPECT_EQ(contents(name(4, f, ".shdcmr")), contents(name(1, f, ".shdcmr"))) << f;
    EXPECT_EQ(std::string(result_help_buffers[4]).rfind("Reload rendering result", 0), 0u);
    // The plain and the effected result have separate help buffers, and the section copy has to
    // set both of section 4's.
    EXPECT_STREQ(result_help_buffers[effected_index_base + 4], "Display effected result on rendering image");
}

} // namespace
