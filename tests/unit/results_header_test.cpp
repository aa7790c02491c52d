// Header reading against hostile files, and the result buttons' help texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/platform.h"
#include "core/texts.h"
#include "results/kept_result.h"
#include "results/result_help.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvex;

// Gives each test a folder of its own under the system's temporary folder, writes header files
// there byte for byte and reads them back into a header filled beforehand with marker values, so a
// test can tell what the reader wrote from what it left alone.
class ResultsHeader : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tolvex-results-header-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left files here; a leftover header or binary
        // would change what the help text tests find.
        fs::remove_all(dir);
        fs::create_directories(dir);
        english_texts = true;
    }
    void TearDown() override {
        // The language switch is global, so a test that turns it off must not pass Japanese on to
        // the next one.
        english_texts = true;
        fs::remove_all(dir);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the path is handed out. Binary mode keeps line ends as the test wrote them.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string folder() const { return dir.string() + platform::path_separator; }

    struct parsed {
        bool ok;
        result_header h;
    };
    parsed read(const std::string& path) {
        parsed p{};
        for (int i = 0; i < 16; ++i) p.h.camera[i] = -7.0f; // what the caller put there
        // 99 is a value no test expects back: the missing-file test reads 0 here, which shows that
        // the reader clears the sizes even when it answers false.
        p.h.width = p.h.height = p.h.real_color = 99;
        p.ok = read_result_header(path.c_str(), p.h);
        return p;
    }

    fs::path dir;
};

// Four rows of four, so elements 0, 5, 10 and 15 are 1 and the others 0. The name hides the
// function tolvex::identity_lines inside this namespace, which is why the call to that function
// further down is qualified.
const char* identity_lines = "1.000000\t0.000000\t0.000000\t0.000000\n0.000000\t1.000000\t0.000000\t0.000000\n"
                             "0.000000\t0.000000\t1.000000\t0.000000\n0.000000\t0.000000\t0.000000\t1.000000\n";

TEST_F(ResultsHeader, reads_every_line_with_either_line_end) {
    for (const char* eol : {"\n", "\r\n"}) {
        std::string text = std::string("640") + eol + "480" + eol + "1" + eol + "2004/03/07 18:05:09" + eol +
                           "castle" + eol;
        // Element i is written as i + 0.5 (row 1, column 2 gives 6.5), so every value differs and
        // a swapped row and column would show. Halves are exact in a float.
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col)
                text += std::to_string(row * 4 + col) + ".500000" + (col < 3 ? "\t" : "");
            text += eol;
        }
        parsed p = read(file("h.txt", text));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.h.width, 640);
        EXPECT_EQ(p.h.height, 480);
        EXPECT_EQ(p.h.real_color, 1);
        EXPECT_STREQ(p.h.time_stamp, "2004/03/07 18:05:09");
        EXPECT_STREQ(p.h.scene_name, "castle");
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p.h.camera[i], float(i) + 0.5f) << i;
    }
}

// False means that there was no file to read, or no path; bad content answers true, so callers
// have to check the values themselves.
TEST_F(ResultsHeader, missing_file_is_the_only_false) {
    parsed p = read((dir / "none.txt").string());
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.h.width, 0);
    EXPECT_EQ(p.h.height, 0);
    EXPECT_EQ(p.h.real_color, 0);
    EXPECT_FALSE(read_result_header(nullptr, p.h));
}

// The empty fifth line must count as the name. A reader that skipped it would take the camera's
// first row for the name and find only twelve numbers after it.
TEST_F(ResultsHeader, empty_scene_name_still_reads_the_camera) {
    parsed p = read(file("h.txt", std::string("2\n3\n0\n2004/03/07 18:05:09\n\n") + identity_lines));
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.h.scene_name, "");
    EXPECT_FLOAT_EQ(p.h.camera[0], 1.0f);
    EXPECT_FLOAT_EQ(p.h.camera[1], 0.0f);
    EXPECT_FLOAT_EQ(p.h.camera[15], 1.0f);
}

struct hostile_case {
    const char* what;
    std::string text;
    int width, height, real_color;
    // Whether the camera was replaced. It is taken whole or not at all: in "camera not numbers"
    // the first row reads well, yet element 0 keeps its marker.
    bool camera_read;
};

// Numbers that do not fit an int become 0 and are not clamped, while negative and huge ones that
// fit pass through unchanged; rejecting those is left to valid_image_size. After a 10 MB first
// line the height still reads 5, so an overlong line is used up to its end.
TEST_F(ResultsHeader, hostile_headers_answer_true_with_unparsed_values_zero) {
    const std::string big(10 * 1024 * 1024, 'x');
    const hostile_case cases[] = {
        {"empty file", "", 0, 0, 0, false},
        {"only width", "12\n", 12, 0, 0, false},
        {"non-numeric sizes", "wide\nhigh\nyes\nt\nn\n" + std::string(identity_lines), 0, 0, 0, true},
        {"negative sizes", "-640\n-1\n-3\nt\nn\n", -640, -1, -3, false},
        {"sizes beyond int", "99999999999999\n4294967296\n1\nt\nn\n", 0, 0, 1, false},
        {"huge sizes", "2147483647\n2147483647\n0\n", 2147483647, 2147483647, 0, false},
        {"10 MB time stamp", "4\n5\n0\n" + big + "\nname\n" + identity_lines, 4, 5, 0, true},
        {"10 MB first line", big + "\n5\n0\n", 0, 5, 0, false},
        {"camera too short", "4\n5\n0\nt\nn\n1 2 3\n", 4, 5, 0, false},
        {"camera not numbers", "4\n5\n0\nt\nn\n1 2 3 4\na b c d\n1 2 3 4\n1 2 3 4\n", 4, 5, 0, false},
        {"camera token 10 MB", "4\n5\n0\nt\nn\n" + big + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", 4, 5, 0, false},
        {"camera on one line", "4\n5\n0\nt\nn\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 4, 5, 0, true},
        {"no final line feed", "4\n5", 4, 5, 0, false},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        parsed p = read(file("h.txt", c.text));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.h.width, c.width);
        EXPECT_EQ(p.h.height, c.height);
        EXPECT_EQ(p.h.real_color, c.real_color);
        // The rows whose camera can be read put 1 in element 0, so anything but the marker -7
        // means that the camera was stored.
        EXPECT_EQ(p.h.camera[0] != -7.0f, c.camera_read);
        EXPECT_LT(std::strlen(p.h.time_stamp), size_t(header_text_size));
        EXPECT_LT(std::strlen(p.h.scene_name), size_t(header_text_size));
    }
}

// Of the 300 characters of the stamp 254 are kept and 46 dropped. Were the 46 left for the next
// read, they would become the scene name and every later line would move down by one; element 5
// being 1 shows that the camera is still in step.
TEST_F(ResultsHeader, long_text_lines_are_cut_to_254_and_do_not_spill_into_the_next) {
    const std::string stamp(300, 's'), name(1000, 'n');
    parsed p = read(file("h.txt", "4\n5\n0\n" + stamp + "\n" + name + "\n" + identity_lines));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(std::string(p.h.time_stamp), std::string(254, 's'));
    EXPECT_EQ(std::string(p.h.scene_name), std::string(254, 'n'));
    EXPECT_FLOAT_EQ(p.h.camera[5], 1.0f);
}

// What the lines after the camera's say; the nine lines read the same with them as without.
TEST_F(ResultsHeader, the_lines_after_the_nine) {
    const std::string nine = std::string("640\n480\n1\n2004/03/07 18:05:09\ncastle\n") + identity_lines;
    const std::string own = "TOLVEX identity 0123456789abcdef\n";
    const std::string origin = "TOLVEX made-from 00000000000000a1 chain 0000000000000c01 settings 0000000000005e01\n";
    struct row {
        const char* what;
        std::string text;
        // whole is false when the text ends inside a line; unreadable marks a complete line that
        // starts like one of ours but does not parse. A cut line therefore counts as not whole,
        // not as unreadable.
        bool whole, has_own, has_origin, unreadable;
    };
    auto crlf = [](std::string text) {
        // After the insertion the line feed stands at at + 1, so the search goes on at at + 2; a
        // smaller step would find the same line feed again without end. For "a\nb", at is 1, then
        // 3.
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
        return text;
    };
    // An identity has exactly sixteen lower-case digits and counts only with its line feed:
    // without it all the digits may be there and has_own is still false. Cutting three bytes off
    // the camera leaves "1.0000", which still reads as 1, so only lines_whole tells of the damage.
    const row rows[] = {
        {"nine lines (an earlier version)", nine, true, false, false, false},
        {"a kept frame", nine + own, true, true, false, false},
        {"an effected frame", nine + own + origin, true, true, true, false},
        {"an effected frame, carriage returns", crlf(nine + own + origin), true, true, true, false},
        {"lines of a later version or of another tool", nine + "notes\n" + own + "TOLVEX later 1\n" + origin, true, true,
         true, false},
        {"the camera on one line", "640\n480\n1\nt\ncastle\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n" + own, true, true, false, false},
        {"fifteen digits", nine + "TOLVEX identity 0123456789abcde\n", true, false, false, true},
        {"seventeen digits", nine + "TOLVEX identity 0123456789abcdef0\n", true, false, false, true},
        {"capital digits", nine + "TOLVEX identity 0123456789ABCDEF\n", true, false, false, true},
        {"given twice", nine + own + own, true, true, false, true},
        {"origin without settings", nine + own + "TOLVEX made-from 00000000000000a1 chain 0000000000000c01\n", true, true,
         false, true},
        {"the last line cut short", nine + own + origin.substr(0, 30), false, true, false, false},
        {"cut inside the camera's last line", nine.substr(0, nine.size() - 3), false, false, false, false},
        {"the identity without its line feed", nine + own.substr(0, own.size() - 1), false, false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        parsed p = read(file("h.txt", r.text));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.h.width, 640);
        EXPECT_EQ(p.h.height, 480);
        EXPECT_EQ(p.h.real_color, 1);
        EXPECT_STREQ(p.h.scene_name, "castle");
        EXPECT_FLOAT_EQ(p.h.camera[15], 1.0f);
        EXPECT_EQ(p.h.lines_whole, r.whole);
        EXPECT_EQ(p.h.identity.has_own, r.has_own);
        EXPECT_EQ(p.h.identity.has_origin, r.has_origin);
        EXPECT_EQ(p.h.identity.unreadable, r.unreadable);
        if (r.has_own) {
            EXPECT_EQ(p.h.identity.own, 0x0123456789abcdefull);
        }
        if (r.has_origin) {
            EXPECT_EQ(p.h.identity.kept, 0xa1u);
            EXPECT_EQ(p.h.identity.chain.chain, 0xc01u);
            EXPECT_EQ(p.h.identity.chain.settings, 0x5e01u);
        }
    }
    // The lines come back as they are written.
    result_identity written;
    // The values sit at the ends of the range: own has its top bit set, chain is all ones, and
    // settings is 0, which must be written with its leading zeros because the reader refuses fewer
    // than sixteen digits.
    written.has_own = written.has_origin = true;
    written.own = 0xfedcba9876543210ull;
    written.kept = 1;
    written.chain = {~0ull, 0};
    parsed back = read(file("w.txt", nine + tolvex::identity_lines(written)));
    EXPECT_TRUE(back.h.lines_whole);
    EXPECT_EQ(back.h.identity.own, written.own);
    EXPECT_EQ(back.h.identity.kept, 1u);
    EXPECT_EQ(back.h.identity.chain.chain, ~0ull);
    EXPECT_EQ(back.h.identity.chain.settings, 0u);
}

TEST_F(ResultsHeader, random_garbage_never_overflows) {
    // The fixed seed makes each run read the same 300 files, so a failure can be repeated.
    std::mt19937 random(20040307);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 2048, '\0');
        for (char& c : bytes) {
            // Of sixteen picks three give a line feed, one a carriage return, two a digit and ten
            // any byte. Frequent line ends let the garbage reach the text lines and the camera
            // instead of ending up in one long first line.
            unsigned pick = random() % 16;
            // clang-format off
            c = pick < 3 ? '\n' : pick < 4 ? '\r' : pick < 6 ? char('0' + random() % 10) : char(random() % 256);
            // clang-format on
        }
        parsed p = read(file("g.txt", bytes));
        ASSERT_TRUE(p.ok);
        ASSERT_LT(std::strlen(p.h.time_stamp), size_t(header_text_size));
        ASSERT_LT(std::strlen(p.h.scene_name), size_t(header_text_size));
    }
}

// Each side is checked by itself: two negative sides have a positive product, so a test of the
// product alone would let the last pair through.
TEST(ResultsImageSize, only_sane_sizes_are_valid) {
    EXPECT_TRUE(valid_image_size(1, 1));
    EXPECT_TRUE(valid_image_size(max_image_side, max_image_side));
    // clang-format off
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -1}, {max_image_side + 1, 1}, {1, 2147483647},
                        {-2147483647 - 1, -1}})
        // clang-format on
        EXPECT_FALSE(valid_image_size(w, h)) << w << " x " << h;
}

// --- help texts ---

struct help_case {
    bool english;
    int real_color;
    bool effected;
    const char* text;
};

// The eight rows are all combinations of language, real colour and effected. The real-colour line
// ends the English text, but in Japanese it stands before the closing sentences.
TEST(ResultsHelp, detailed_texts_in_both_languages) {
    const help_case cases[] = {
        {true, 0, false,
         "Reload rendering result(RGB and Z value) to image window\n  2004/03/07 18:05:09\n  castle\n  image size : 640 x 480"},
        {true, 1, false,
         "Reload rendering result(RGB and Z value) to image window\n  2004/03/07 18:05:09\n  castle\n  image size : 640 x 480\nwith real color"},
        {true, 0, true,
         "Display effectored result(RGB and Z value) to image window\n  2004/03/07 18:05:09\n  castle\n  image size : 640 x 480"},
        {true, 1, true,
         "Display effectored result(RGB and Z value) to image window\n  2004/03/07 18:05:09\n  castle\n  image size : 640 x 480\nwith real color"},
        {false, 0, false,
         "退避されていたレンダリング結果\n  2004/03/07 18:05:09\n  castle\n  イメージサイズ : 640 x 480\nをレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。"},
        {false, 1, false,
         "退避されていたレンダリング結果\n  2004/03/07 18:05:09\n  castle\n  イメージサイズ : 640 x 480\nwith real color\nをレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。"},
        {false, 0, true,
         "エフェクタ結果\n  2004/03/07 18:05:09\n  castle\n  イメージサイズ : 640 x 480\nをレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。"},
        {false, 1, true,
         "エフェクタ結果\n  2004/03/07 18:05:09\n  castle\n  イメージサイズ : 640 x 480\nwith real color\nをレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。"},
    };
    for (const help_case& c : cases) {
        english_texts = c.english;
        char help[path_size];
        result_help_text(help, c.real_color, c.effected, "2004/03/07 18:05:09", "castle", 640, 480);
        EXPECT_STREQ(help, c.text);
    }
    // This test has no fixture to restore the language, so it does so itself; the checks above are
    // EXPECTs, which let the run get here after a failure.
    english_texts = true;
}

TEST(ResultsHelp, a_long_scene_name_is_cut_to_the_buffer) {
    // Eight bytes more than the function may use, filled with '#': the cut text ends with its zero
    // at path_size - 1, and the '#' at path_size shows that nothing was written past the limit.
    char help[path_size + 8];
    std::memset(help, '#', sizeof help);
    const std::string name(254, 'n');
    result_help_text(help, 1, false, "2004/03/07 18:05:09", name.c_str(), 16384, 16384);
    EXPECT_EQ(std::strlen(help), size_t(path_size - 1));
    EXPECT_EQ(help[path_size], '#');
}

TEST_F(ResultsHeader, build_result_help_needs_the_header_and_its_binaries) {
    // The fixed lines differ from the openings of the detailed texts, so each comparison tells
    // which kind of text was built.
    const char* kept_fixed = "Reload redering result(RGB and Z value) to image window";
    const char* effected_fixed = "Display effected result on rendering image";
    const std::string header = std::string("3\n2\n0\n2004/03/07 18:05:09\ncastle\n") + identity_lines;
    char help[path_size];

    build_result_help(folder().c_str(), "K_%04d.txt", help, false);
    EXPECT_STREQ(help, kept_fixed);
    build_result_help(folder().c_str(), "E_%04d.txt", help, true);
    EXPECT_STREQ(help, effected_fixed);

    file("K_0000.txt", header);
    // Frame 0 of the pattern K_%04d.txt. The header says 3 x 2, so six pixels of 4 bytes make 24;
    // the image file below has the same size.
    file("K_0000.z", std::string(24, '\0'));
    build_result_help(folder().c_str(), "K_%04d.txt", help, false);
    EXPECT_STREQ(help, kept_fixed) << "no image file";

    file("K_0000.i", std::string(24, '\0'));
    build_result_help(folder().c_str(), "K_%04d.txt", help, false);
    EXPECT_STREQ(help, "Reload rendering result(RGB and Z value) to image window\n  2004/03/07 18:05:09\n  castle\n  "
                       "image size : 3 x 2");

    // With the real-colour flag the real-colour file must be there too.
    file("K_0000.txt", std::string("3\n2\n1\n2004/03/07 18:05:09\ncastle\n") + identity_lines);
    build_result_help(folder().c_str(), "K_%04d.txt", help, false);
    EXPECT_STREQ(help, kept_fixed);
    // Six pixels of 12 bytes make the 72 of the real-colour file.
    file("K_0000.r", std::string(72, '\0'));
    build_result_help(folder().c_str(), "K_%04d.txt", help, false);
    EXPECT_NE(std::strstr(help, "\nwith real color"), nullptr);

    english_texts = false;
    // The binaries stay, so it is the missing header alone that brings the fixed text back.
    fs::remove(dir / "K_0000.txt");
    build_result_help(folder().c_str(), "K_%04d.txt", help, false);
    EXPECT_STREQ(help, "退避していたレンダリング結果をレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。");
    build_result_help(folder().c_str(), "E_%04d.txt", help, true);
    EXPECT_STREQ(help, "エフェクタ結果をレンダリングイメージに表示します。");
}

} // namespace
