// Writing a kept result and loading it back into the image window, with the loader's checks.
#include <algorithm>
#include <cstring>
#include <functional>
#include <ctime>
#include <regex>

#include "platform/file_handle.h"
#include "platform/platform.h"
#include "results/held_result.h"
#include "results/kept_result.h"
#include "unit/support/keep_result.h"
#include "unit/support/results_fakes.h"

namespace {

using namespace tolvex;
using results_fakes::fixture;
namespace fs = std::filesystem;

// Frames are kept and loaded through a fake host whose window, rendering settings, camera, scene
// name and failures the tests set by hand. A test fills the window, writes a frame, changes the
// window or the settings, and then loads, comparing the files, the window and the recorded
// messages, boxes and questions. The host h keeps its state from call to call, so h.out() is
// emptied before a later call's messages are compared. The language flag and the failing-write
// pattern are global, and a test that loops over them sets them anew for its cases. Answers to
// questions are put into h.user() before the load that asks.
class ResultsKept : public fixture {
protected:
    // The frame goes to section 0, and the writer leaves its help text in help, which tests read
    // after the call.
    int write(int frame, bool boxes = false, bool effected = false) {
        return test_support::keep_result(&h, kept_pattern(0).c_str(), help, frame, boxes, effected);
    }
    // With name_frame the box for a frame not rendered gives the frame's number, though only in
    // its Japanese wording; not_rendered_boxes checks both.
    bool load(int frame, bool name_frame = false) { return load_kept_result(&h, kept_pattern(0).c_str(), frame, name_frame); }
    // The suffix is joined to the number as it stands, so it can be more than an extension: frame
    // 7 with "_c.bmp" gives QUENBRIXEL_0_0007_c.bmp.
    std::string file(int frame, const char* suffix) const {
        char name[64];
        std::snprintf(name, sizeof name, "QUENBRIXEL_0_%04d%s", frame, suffix);
        return path(name);
    }
    // Binary mode keeps the line feeds as given, and the unnamed stream is closed at the end of
    // the statement, so a load right after it finds the whole text.
    void write_header(int frame, const std::string& text) { std::ofstream(file(frame, ".txt"), std::ios::binary) << text; }

    char help[path_size] = {};
};

TEST_F(ResultsKept, a_frame_comes_back_bit_for_bit) {
    h.window().make(5, 3, true);
    h.window().fill_pattern(3);
    // The settings must agree with the window made above, or the load further down would stop at
    // the size question.
    h.render().width = 5;
    h.render().height = 3;
    h.render().real_color = true;
    const auto pixels = h.window().pixels;
    const auto zs = h.window().zs;
    const auto reals = h.window().reals;
    // The values are multiples of 0.25, which a float holds exactly and six decimals print in
    // full, so the header's text can be compared literally and the numbers come back unchanged.
    for (int i = 0; i < 16; ++i) h.current.matrix[i] = float(i) * 1.25f - 3.0f;

    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(write(7), kept_written);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(size_of(file(7, ".z")), 5u * 3 * 4);
    EXPECT_EQ(size_of(file(7, ".i")), 5u * 3 * 4);
    EXPECT_EQ(size_of(file(7, ".r")), 5u * 3 * 12);
    EXPECT_EQ(contents(file(7, ".z")), std::string(reinterpret_cast<const char*>(zs.data()), zs.size() * 4));
    // The host writes the bitmap and the camera record under temporary names beside them, which
    // then take their places. The names keep their extensions (a host may pick the format from
    // it) and carry a random part beside the process's.
    const std::string mark = R"(\.p\d+r[0-9a-f]{8}\.tmp)";
    // The bitmap is saved from a duplicate of the window, once; the name the fake recorded there
    // is the temporary one, as the final name is given later.
    ASSERT_EQ(h.window().duplicates.size(), 1u);
    ASSERT_EQ(h.window().duplicates[0]->saved.size(), 1u);
    const std::string bitmap_name = fs::path(h.window().duplicates[0]->saved[0]).filename().string();
    EXPECT_TRUE(std::regex_match(bitmap_name, std::regex("QUENBRIXEL_0_0007_c" + mark + R"(\.bmp)"))) << bitmap_name;
    // A temporary in the frame's own folder is on the same file system, where a rename can put it
    // in place without copying.
    EXPECT_EQ(fs::path(h.window().duplicates[0]->saved[0]).parent_path(), fs::path(file(7, ".txt")).parent_path());
    ASSERT_EQ(h.current.cam.saved.size(), 1u);
    const std::string camera_name = fs::path(h.current.cam.saved[0]).filename().string();
    EXPECT_TRUE(std::regex_match(camera_name, std::regex("QUENBRIXEL_0_0007" + mark + R"(\.shdcmr)"))) << camera_name;
    EXPECT_EQ(contents(file(7, ".shdcmr")), "camera record\n");
    EXPECT_TRUE(exists(file(7, "_c.bmp")));

    // The nine lines, then the frame's identity.
    const auto text = lines(contents(file(7, ".txt")));
    // Width, height, the real-colour flag, the stamp and the scene name make five lines, the
    // camera matrix four more, and the identity is the tenth.
    ASSERT_EQ(text.size(), 10u);
    EXPECT_EQ(text[0], "5");
    EXPECT_EQ(text[1], "3");
    EXPECT_EQ(text[2], "1");
    EXPECT_TRUE(std::regex_match(text[3], std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"))) << text[3];
    // The stamp is the local clock of one second during the write: year/month/day, 24-hour time.
    std::vector<std::string> clock_stamps;
    // The write may cross from one second to the next, so a stamp is made for every second from
    // before to after, and the header's must be one of them.
    for (std::time_t t = before; t <= after; ++t) {
        char stamp[32] = {};
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&t));
        clock_stamps.emplace_back(stamp);
    }
    EXPECT_NE(std::find(clock_stamps.begin(), clock_stamps.end(), text[3]), clock_stamps.end())
        << text[3] << " is not the clock between " << clock_stamps.front() << " and " << clock_stamps.back();
    EXPECT_EQ(text[4], "castle");
    // The first row holds i = 0 to 3, from 0 x 1.25 - 3 = -3 up to 0.75; the last holds i = 12 to
    // 15, from 12 up to 15.75.
    EXPECT_EQ(text[5], "-3.000000\t-1.750000\t-0.500000\t0.750000");
    EXPECT_EQ(text[8], "12.000000\t13.250000\t14.500000\t15.750000");
    EXPECT_TRUE(std::regex_match(text[9], std::regex("TOLVEX identity [0-9a-f]{16}"))) << text[9];
    EXPECT_EQ(std::string(help), "Reload rendering result(RGB and Z value) to image window\n  " + text[3] +
                                     "\n  castle\n  image size : 5 x 3\nwith real color");

    // What the writer wrote, the reader reads.
    result_header back;
    ASSERT_TRUE(read_result_header(file(7, ".txt").c_str(), back));
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.real_color, 1);
    EXPECT_EQ(text[3], back.time_stamp);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(back.camera[i], h.current.matrix[i]);
    EXPECT_TRUE(back.lines_whole);
    EXPECT_TRUE(back.identity.has_own);
    // A frame kept straight from the window has an identity of its own but names no origin.
    EXPECT_FALSE(back.identity.has_origin);
    // The 64-bit identity is printed in two halves because unsigned long has 32 bits on some
    // platforms. Each half is padded to 8 digits, so leading zeros are kept and the line has 16.
    EXPECT_EQ(format_text("TOLVEX identity %08lx%08lx", static_cast<unsigned long>(back.identity.own >> 32),
                          static_cast<unsigned long>(back.identity.own & 0xffffffffu)),
              text[9]);

    // Another pattern goes into the window first, so a load that wrote nothing would fail the
    // comparisons below.
    h.window().fill_pattern(9);
    ASSERT_TRUE(load(7));
    EXPECT_EQ(std::memcmp(h.window().pixels.data(), pixels.data(), pixels.size() * 4), 0);
    EXPECT_EQ(std::memcmp(h.window().zs.data(), zs.data(), zs.size() * 4), 0);
    EXPECT_EQ(std::memcmp(h.window().reals.data(), reals.data(), reals.size() * 12), 0);
    // The window already holds a complete image of the stored size with Z and real colour, so the
    // load needs no rendering and asks nothing.
    EXPECT_EQ(h.render().renders, 0);
    EXPECT_TRUE(h.out().boxes.empty());
    EXPECT_TRUE(h.out().questions.empty());

    // Every host object went back.
    EXPECT_EQ(h.current.references(), 0);
    EXPECT_EQ(h.render().references(), 0);
    EXPECT_EQ(h.window().references(), 0);
    EXPECT_EQ(h.current.cam.references(), 0);
    EXPECT_EQ(h.window().duplicates[0]->references(), 0);
}

TEST_F(ResultsKept, file_sizes) {
    struct size_case {
        int width, height;
        bool real;
        uintmax_t z, image, real_color;
    };
    // The width also serves as the frame number, so the cases write frames 1 and 800. The
    // uintmax_t(-1) of the first stands for no real-colour file.
    for (const size_case& c : {size_case{1, 1, false, 4, 4, uintmax_t(-1)},
                               size_case{800, 600, true, 1920000, 1920000, 5760000}}) {
        h.window().make(c.width, c.height, c.real);
        ASSERT_EQ(write(c.width), kept_written);
        EXPECT_EQ(size_of(file(c.width, ".z")), c.z);
        EXPECT_EQ(size_of(file(c.width, ".i")), c.image);
        EXPECT_EQ(size_of(file(c.width, ".r")), c.real_color);
    }
}

TEST_F(ResultsKept, early_failures_write_nothing) {
    struct failure_case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the host to be changed
        // is handed in as the argument.
        void (*arrange)(results_fakes::host&);
        const char* message;
        const char *english, *japanese;
    };
    const char* not_rendered_en = "The rendering of this scene is not done yet.";
    const char* not_rendered_ja = "このシーンはレンダリングされていません。退避には、1度はレンダリングされている必要があります。";
    const failure_case cases[] = {
        {"no rendering", [](results_fakes::host& x) { x.current.has_rendering = false; }, "error no rendering interface",
         not_rendered_en, not_rendered_ja},
        {"no image", [](results_fakes::host& x) { x.render().window_exists = false; }, "error no image interface",
         not_rendered_en, not_rendered_ja},
        {"empty image", [](results_fakes::host& x) { x.window().present = false; }, "error no image", not_rendered_en,
         not_rendered_ja},
        {"no z", [](results_fakes::host& x) { x.window().z = false; }, "error no z value",
         "The rendering of this scene is not done with z value yet.",
         "このシーンはz値を保持してレンダリングされていません。退避には、1度はz値を保持してレンダリングされている必要があります。"},
    };
    for (const failure_case& c : cases) {
        for (bool japanese : {false, true}) {
            for (bool boxes : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (japanese ? " ja" : " en") + (boxes ? " boxes" : ""));
                // A new host for each run keeps what one case took away from reaching the next;
                // the global host pointer has to follow it.
                results_fakes::host x;
                host_app = &x;
                english_texts = !japanese;
                x.window().make(2, 2, false);
                // The window is complete up to here, so the one thing taken away now is the sole
                // reason for the refusal.
                c.arrange(x);
                EXPECT_EQ(test_support::keep_result(&x, kept_pattern(0).c_str(), help, 0, boxes, false), kept_nothing);
                EXPECT_EQ(x.out().messages, std::vector<std::string>{c.message});
                // The message line comes in both cases, always in English; the box appears only
                // when asked for and follows the language.
                EXPECT_EQ(x.out().boxes,
                          boxes ? std::vector<std::string>{japanese ? c.japanese : c.english} : std::vector<std::string>{});
                EXPECT_FALSE(exists(file(0, ".txt")));
                // An early return must give back the scene's objects as well.
                EXPECT_EQ(x.current.references(), 0);
            }
        }
    }
}

TEST_F(ResultsKept, files_that_cannot_be_created) {
    // The answer names the file that failed; nothing of the frame is put in place and no
    // temporary stays behind.
    struct create_case {
        const char* fail;
        int code;
    };
    // A failing real-colour file has no code of its own here: it answers kept_header_failed, as
    // the header does.
    for (const create_case& c : {create_case{".txt", kept_header_failed}, create_case{".z", kept_z_failed},
                                 create_case{".i", kept_image_failed}, create_case{".r", kept_header_failed}}) {
        SCOPED_TRACE(c.fail);
        // The folder starts empty for each case, so whatever is found at the end was left by that
        // case.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Real colour is on, as otherwise no .r file would be written and the last case could not
        // fail.
        h.window().make(2, 2, true);
        set_fail_writes(c.fail);
        EXPECT_EQ(write(1), c.code);
        set_fail_writes("");
        // The lock file is the one thing allowed to stay; a temporary or a finished file of the
        // frame has another extension and fails here.
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().extension(), ".lock") << e.path();
    }
}

// The bitmap is the host's copy, which nothing reads back, and the camera record comes from the
// host too: a frame whose host gives neither, or cannot write the bitmap, is kept all the same by
// the writer and by a take and store (the effector pass, the own effector), and no older camera
// record or bitmap stays beside it. A bitmap the host cannot write is reported in the host's
// language with the file and the reason: the system's when a file of its size cannot be written
// there (a full disk), else the host's own text.
TEST_F(ResultsKept, a_frame_whose_host_gives_no_camera_record_or_bitmap_is_kept_without_them) {
    using keep_fn = std::function<int()>;
    const std::pair<const char*, keep_fn> writers[] = {
        {"writer", [this] { return write(0); }},
        {"take and store", [this] {
             // The store runs only after a take that answered kept_written; otherwise the take's
             // own answer is passed on, so both writers can be judged by one code.
             held_result held;
             const int taken = take_result(&h, kept_pattern(0).c_str(), 0, held);
             return taken == kept_written ? store_result(held) : taken;
         }}};
    // The system's text for a full disk, as a failed write of the controller's own gives it.
    set_fail_writes("_c.");
    { platform::file_handle probe(file(9, "_c.bmp").c_str(), "wb"); }
    // The reason is that of the last failure, so it is fetched right after the probe's failed
    // open, before another file step can take its place.
    const std::string full_disk = platform::last_file_failure().reason;
    set_fail_writes("");
    ASSERT_FALSE(full_disk.empty());
    struct row {
        const char* name;
        bool no_camera, no_bitmap, fail_save;
        const char* fail_writes;
        std::string reason; // of the bitmap's line; empty: no bitmap line
    };
    // In the last row the host's save fails and the system refuses the file too, and the system's
    // reason is the one expected. The pattern is "_c." and not "_c.bmp" because the temporary name
    // has its mark between the two.
    const row rows[] = {{"no camera record", true, false, false, "", ""},
                        {"no bitmap", false, true, false, "", ""},
                        {"bitmap not written", false, false, true, "", "cannot save"},
                        {"bitmap on a full disk", false, false, true, "_c.", full_disk}};
    for (const auto& [writer, keep] : writers)
        for (const bool english : {true, false})
            for (const row& r : rows) {
                SCOPED_TRACE(std::string(writer) + ", " + r.name + (english ? ", English" : ", Japanese"));
                tolvex::english_texts = english;
                h.window().make(2, 2, false);
                // A whole frame with camera record and bitmap is kept first, so that the second
                // keep has older ones to remove.
                ASSERT_EQ(keep(), kept_written);
                ASSERT_TRUE(exists(file(0, ".shdcmr")) && exists(file(0, "_c.bmp")));
                h.out() = {};
                // The new frame is 3 pixels wide instead of 2, so the header's width and an image
                // file of 24 bytes instead of 16 show that the new frame is in place.
                h.window().make(3, 2, false);
                h.window().fill_pattern(4);
                h.current.has_camera = !r.no_camera;
                h.window().no_duplicate = r.no_bitmap;
                h.window().fail_save = r.fail_save;
                set_fail_writes(r.fail_writes);
                EXPECT_EQ(keep(), kept_written);
                set_fail_writes("");
                // The host is made whole again before the checks, because the next row begins by
                // keeping a complete frame.
                h.current.has_camera = true;
                h.window().no_duplicate = h.window().fail_save = false;

                result_header stored;
                ASSERT_TRUE(read_result_header(file(0, ".txt").c_str(), stored));
                EXPECT_EQ(stored.width, 3);
                EXPECT_EQ(size_of(file(0, ".i")), 3u * 2u * 4u);
                // An older camera record or bitmap left here would belong to the 2 x 2 frame and
                // not to the values beside it.
                EXPECT_EQ(exists(file(0, ".shdcmr")), !r.no_camera);
                EXPECT_EQ(exists(file(0, "_c.bmp")), !r.no_bitmap && !r.fail_save);
                if (!r.reason.empty()) {
                    ASSERT_EQ(h.out().messages.size(), 2u);
                    EXPECT_EQ(h.out().messages[0], english ? "color information saving error" : "カラー情報保存 error");
                    // The line names the final bitmap, not the temporary that the host was given.
                    EXPECT_EQ(h.out().messages[1], file(0, "_c.bmp") +
                                                       (english ? " could not be written: " : " を書き込めませんでした: ") +
                                                       r.reason);
                }
                for (const auto& e : fs::directory_iterator(dir))
                    EXPECT_TRUE(platform::temporary_token(e.path().filename().string()).empty()) << e.path();
            }
    tolvex::english_texts = true;
}

TEST_F(ResultsKept, scene_name_line) {
    struct name_case {
        const char* what;
        std::string name;
        bool fails, english;
        std::string line;
    };
    // A name the host cannot give is replaced by a word in the host's language. A long one is cut
    // to 254 characters. Each line break becomes one space, so "two\nlines\r" ends in a space.
    const name_case cases[] = {
        {"unreadable, English", "", true, true, "untitled"},
        {"unreadable, Japanese", "", true, false, "無題"},
        {"long", std::string(400, 'a'), false, true, std::string(254, 'a')},
        {"line breaks", "two\nlines\r", false, true, "two lines "},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        h.window().make(1, 1, false);
        h.current.name = c.name;
        h.current.name_fails = c.fails;
        english_texts = c.english;
        ASSERT_EQ(write(0), kept_written);
        const auto text = lines(contents(file(0, ".txt")));
        // The header is read by line, so a break left in the name would push the camera rows down;
        // the count of ten shows that none got through.
        ASSERT_EQ(text.size(), 10u);
        EXPECT_EQ(text[4], c.line);
    }
}

TEST_F(ResultsKept, size_question_after_yes_takes_the_stored_size) {
    h.window().make(8, 6, false);
    h.window().fill_pattern(1);
    const auto pixels = h.window().pixels;
    ASSERT_EQ(write(0), kept_written);

    // "No" comes first and must leave the size at 4 x 3. Both passes set that size again, as the
    // "yes" pass changes it to the stored one.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        h.out() = {};
        h.render().set_image_size(4, 3);
        h.user().questions = {yes};
        EXPECT_EQ(load(0), yes);
        const std::string question = "Image size is miss-match now(4x3) saved(8x6). May I continue to display?";
        // The question is logged as a message as well, behind the line that gives both sizes.
        EXPECT_EQ(h.out().messages, (std::vector<std::string>{"error size miss-match image(4,3) saved(8,6)", question}));
        EXPECT_EQ(h.out().questions, std::vector<std::string>{question});
        EXPECT_EQ(h.render().width, yes ? 8 : 4);
        EXPECT_EQ(h.render().height, yes ? 6 : 3);
    }
    // The last pass answered yes, so the window now holds the stored 48 pixels.
    EXPECT_EQ(h.window().pixels.size(), pixels.size());
    EXPECT_EQ(std::memcmp(h.window().pixels.data(), pixels.data(), pixels.size() * 4), 0);
}

// A host that keeps a new size for its next rendering, or refuses it, gets no block of the stored
// size: one line, and the image as it was.
TEST_F(ResultsKept, a_size_the_host_does_not_take_at_once_writes_no_block) {
    h.window().make(8, 6, false);
    h.window().fill_pattern(1);
    ASSERT_EQ(write(0), kept_written);
    struct row {
        const char* name;
        bool for_next_rendering;
        const char* line;
    } rows[] = {
        {"kept for the next rendering", true, "error size miss-match image(4,3) to be written(8,6)"},
        {"refused", false, "error size miss-match: the image size is (4,3) after it was set to (8,6)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both switches go off first, since the fake would otherwise not take the 4 x 3 size that
        // the case starts from; the one under test is turned on after that.
        h.render().size_for_next_rendering = false;
        h.render().refuse_size = false;
        h.render().set_image_size(4, 3);
        h.window().fill_pattern(5);
        const auto before = h.window().pixels;
        h.render().size_for_next_rendering = r.for_next_rendering;
        h.render().refuse_size = !r.for_next_rendering;
        h.out() = {};
        // The user agrees to continue, so the load gets as far as setting the size and has to
        // check what the host made of it.
        h.user().questions = {true};
        EXPECT_FALSE(load(0));
        ASSERT_FALSE(h.out().messages.empty());
        EXPECT_EQ(h.out().messages.back(), r.line);
        // A block of 8 x 6 values does not fit a window of 4 x 3; the size and the pixels must be
        // those from before the load.
        EXPECT_EQ(h.window().width, 4);
        ASSERT_EQ(h.window().pixels.size(), before.size());
        EXPECT_EQ(std::memcmp(h.window().pixels.data(), before.data(), before.size() * sizeof(pixel_rgba)), 0);
    }
    h.render().size_for_next_rendering = false;
    h.render().refuse_size = false;
}

TEST_F(ResultsKept, size_message_when_the_window_holds_no_complete_image) {
    h.window().make(8, 6, false);
    ASSERT_EQ(write(0), kept_written);
    // The frame is written while the window still exists; only the load meets a host without one.
    h.render().window_exists = false;
    h.render().width = 4;
    h.render().height = 3;
    for (bool japanese : {false, true}) {
        h.out() = {};
        english_texts = !japanese;
        EXPECT_FALSE(load(0));
        EXPECT_EQ(h.out().messages, std::vector<std::string>{"error size miss-match (old_image is NULL)"});
        // Without an image to compare with, the wording of the question appears as a plain box.
        // Nobody is asked, and the load ends.
        EXPECT_EQ(h.out().boxes, std::vector<std::string>{
                                     japanese ? "イメージサイズが異なります　現在(4x3)　保存(8x6)。強制的に表示しますか？"
                                              : "Image size is miss-match now(4x3) saved(8x6). May I continue to display?"});
        EXPECT_TRUE(h.out().questions.empty());
    }
}

TEST_F(ResultsKept, refuse_policy_reports_without_asking) {
    h.render().width = 4;
    h.render().height = 3;
    h.window().make(4, 3, false);
    ref_ptr<rendering_interface> r(h.current.get_rendering_interface());
    int real = 0, w = 0, hh = 0;
    // With the refuse policy a size that differs is a message and a false answer: no box, no
    // question, and the rendering keeps its size. The two calls cover a window with an image and
    // one without.
    EXPECT_FALSE(prepare_image_window(&h.current, r.get(), 8, 6, real, size_mismatch_policy::refuse, w, hh));
    EXPECT_EQ(h.out().messages, std::vector<std::string>{"error size miss-match image(4,3) saved(8,6)"});
    h.render().window_exists = false;
    h.out() = {};
    EXPECT_FALSE(prepare_image_window(&h.current, r.get(), 8, 6, real, size_mismatch_policy::refuse, w, hh));
    EXPECT_EQ(h.out().messages, std::vector<std::string>{"error size miss-match (old_image is NULL)"});
    EXPECT_TRUE(h.out().boxes.empty());
    EXPECT_TRUE(h.out().questions.empty());
    EXPECT_EQ(h.render().width, 4);
}

TEST_F(ResultsKept, real_color_question) {
    h.window().make(3, 2, true);
    h.window().fill_pattern(2);
    const auto pixels = h.window().pixels;
    ASSERT_EQ(write(0), kept_written);
    h.render().width = 3;
    h.render().height = 2;
    // The window has its image but no real colour, while the stored frame has it; this is what
    // brings up the question.
    h.window().make(3, 2, false); // complete, without real colour
    // after yes the file is not read
    std::ofstream(file(0, ".r"), std::ios::binary) << std::string(3 * 2 * sizeof(real_color_value), '\x7f');

    const std::string question = "Saved data has real color.\nBut this scene is not rendered with real color yet.\nDo "
                                 "you want to continue loading without real color?";
    // "No" ends the load after the question; "yes" below goes on with the pixels alone and needs
    // no rendering.
    h.user().questions = {false};
    EXPECT_FALSE(load(0));
    EXPECT_EQ(h.out().questions, std::vector<std::string>{question});

    h.user().questions = {true};
    EXPECT_TRUE(load(0));
    EXPECT_EQ(std::memcmp(h.window().pixels.data(), pixels.data(), pixels.size() * 4), 0);
    EXPECT_EQ(h.render().renders, 0);

    // The language flag is read when the question is made, so the same frame and window now give
    // the Japanese text.
    english_texts = false;
    h.out() = {};
    h.user().questions = {false};
    EXPECT_FALSE(load(0));
    EXPECT_EQ(h.out().questions,
              std::vector<std::string>{"待避されているデータにはリアルカラーが含まれますが、\nこのシーンはリアルカラー指定でレンダ"
                                       "リングされていません。\nリアルカラー情報を無視し表示しますか？"});
}

TEST_F(ResultsKept, an_empty_window_of_the_right_size_is_rendered_once) {
    h.window().make(4, 3, true);
    h.window().fill_pattern(5);
    const auto reals = h.window().reals;
    ASSERT_EQ(write(0), kept_written);
    // There is no image to load into, and both settings that the stored frame needs are off. The
    // load has to turn them on before its single rendering, or the window would have no room for Z
    // and real colour.
    h.render().window_exists = false;
    h.render().keep_z = false;
    h.render().real_color = false;
    EXPECT_TRUE(load(0));
    EXPECT_EQ(h.render().renders, 1);
    EXPECT_TRUE(h.render().keep_z);
    EXPECT_TRUE(h.render().real_color);
    EXPECT_EQ(std::memcmp(h.window().reals.data(), reals.data(), reals.size() * 12), 0);
    // The size agrees and there is no finished image without real colour, so nothing needs the
    // user's consent.
    EXPECT_TRUE(h.out().questions.empty());
}

TEST_F(ResultsKept, after_the_real_color_question_a_window_without_kept_z_is_rendered_again) {
    h.window().make(4, 3, true);
    ASSERT_EQ(write(0), kept_written);
    h.window().make(4, 3, false);
    // The image was made without keeping Z, so it cannot take the stored Z values until it is
    // rendered again with the setting on.
    h.render().keep_z = false;
    h.render().real_color = true;
    h.user().questions = {true};
    EXPECT_TRUE(load(0));
    EXPECT_EQ(h.render().renders, 1);
    EXPECT_TRUE(h.render().keep_z);
    // The user agreed to go without real colour, so the setting is switched off for that rendering
    // although it was on before.
    EXPECT_FALSE(h.render().real_color);
}

// A binary that is missing, short or long is a damaged frame: the load stops with a message
// naming the frame and the file, and the image window stays as it was.
TEST_F(ResultsKept, damaged_binaries_are_reported_and_leave_the_window_alone) {
    h.window().make(2, 2, true);
    ASSERT_EQ(write(3), kept_written);
    h.render().width = h.render().height = 2;
    for (const char* suffix : {".z", ".i", ".r"}) {
        // The whole file is kept in memory and put back after its sizes have been tried, so one
        // binary at a time is damaged and the load at the end finds a sound frame.
        const std::string whole = contents(file(3, suffix));
        // -1 leaves the file out, then come an empty file, one byte too few and four too many. For
        // the 2 x 2 frame's Z file of 16 bytes that means 0, 15 and 20.
        for (const long long size : {-1LL, 0LL, static_cast<long long>(whole.size()) - 1,
                                     static_cast<long long>(whole.size()) + 4}) {
            SCOPED_TRACE(std::string(suffix) + " of " + std::to_string(size) + " bytes");
            fs::remove(file(3, suffix));
            if (size >= 0) std::ofstream(file(3, suffix), std::ios::binary) << std::string(size_t(size), '\x55');
            h.window().make(2, 2, true);
            // The pattern differs from the stored frame and from the filler, so a partial load
            // would show in the pixels or in Z.
            h.window().fill_pattern(9);
            const auto pixels = h.window().pixels;
            const auto zs = h.window().zs;
            for (const bool english : {true, false}) {
                english_texts = english;
                h.out() = {};
                EXPECT_FALSE(load(3));
                ASSERT_EQ(h.out().boxes.size(), 1u);
                const std::string& box = h.out().boxes[0];
                EXPECT_NE(box.find("0003"), std::string::npos) << box;
                EXPECT_NE(box.find(file(3, suffix)), std::string::npos) << box;
                EXPECT_NE(box.find(english ? "is damaged" : "壊れています"), std::string::npos) << box;
                // The box and the logged message are the same text, and nothing else is logged.
                EXPECT_EQ(h.out().messages, std::vector<std::string>{box});
            }
            english_texts = true;
            EXPECT_EQ(h.render().renders, 0);
            EXPECT_EQ(std::memcmp(h.window().pixels.data(), pixels.data(), pixels.size() * 4), 0);
            // Z must be untouched even when the damaged file is the image or the real colour, so
            // the lengths have to be judged before the first block goes into the window.
            EXPECT_EQ(h.window().zs, zs);
        }
        std::ofstream(file(3, suffix), std::ios::binary) << whole;
    }
    h.out() = {};
    EXPECT_TRUE(load(3));
    EXPECT_TRUE(h.out().boxes.empty());
}

TEST_F(ResultsKept, not_rendered_boxes) {
    struct box_case {
        bool english, name_frame;
        const char* text;
    };
    // Only the Japanese text changes with name_frame, where the number has four digits: 0007. The
    // English one is the same either way.
    const box_case cases[] = {
        {true, false, "The rendering of this scene is not done yet."},
        {true, true, "The rendering of this scene is not done yet."},
        {false, false, "このシーンはレンダリングされていません。1度はレンダリングされている必要があります。"},
        {false, true, "0007 フレーム目はレンダリングされていません。1度はレンダリングされている必要があります。"},
    };
    for (const box_case& c : cases) {
        english_texts = c.english;
        h.out() = {};
        EXPECT_FALSE(load(7, c.name_frame));
        EXPECT_EQ(h.out().boxes, std::vector<std::string>{c.text});
        EXPECT_TRUE(h.out().messages.empty());
    }
    // With the scene not available the load still fails but shows no box, even when asked to name
    // the frame.
    h.current.available = false;
    h.out() = {};
    EXPECT_FALSE(load(7, true));
    EXPECT_TRUE(h.out().boxes.empty());
}

TEST_F(ResultsKept, untrusted_sizes_end_the_load_as_not_rendered) {
    h.render().width = h.render().height = 2;
    h.window().make(2, 2, false);
    // Negative, zero and unreadable sizes are tried beside huge ones. 65536 x 65536 is 2 to the
    // power 32, which a 32-bit product would wrap to 0, so a check of the product alone could let
    // it pass.
    for (const char* sizes : {"-5\n2\n", "0\n0\n", "2\n0\n", "100000\n100000\n", "2147483647\n2147483647\n",
                              "65536\n65536\n", "x\ny\n"}) {
        SCOPED_TRACE(sizes);
        write_header(3, std::string(sizes) + "0\nt\nn\n");
        // The binaries are there, so the box cannot come from a missing file. It must be the one
        // for a frame not rendered and not the one for a damaged frame, so the sizes are judged
        // before the files.
        std::ofstream(file(3, ".z"), std::ios::binary) << "zzzz";
        std::ofstream(file(3, ".i"), std::ios::binary) << "iiii";
        h.out() = {};
        EXPECT_FALSE(load(3, true));
        EXPECT_EQ(h.out().boxes, std::vector<std::string>{"The rendering of this scene is not done yet."});
        EXPECT_TRUE(h.out().questions.empty());
        // A size taken over from the header would show here, as the rendering started with 2.
        EXPECT_EQ(h.render().width, 2);
    }
}

TEST_F(ResultsKept, effected_wording_of_the_help_text) {
    h.window().make(2, 1, false);
    // The third argument marks the frame as effected. It changes the opening words of the help
    // text, so only the start is compared; the rest holds the time stamp.
    ASSERT_EQ(write(0, false, true), kept_written);
    EXPECT_EQ(std::string(help).rfind("Display effectored result(RGB and Z value) to image window\n  ", 0), 0u);
}

} // namespace
