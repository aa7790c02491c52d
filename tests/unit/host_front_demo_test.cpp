// The demo command's own parts: its options, the contact sheet and the reading of kept images.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "front/bitmap_font.h"
#include "front/demo.h"

using namespace reference_host;
namespace fs = std::filesystem;

namespace {

// Taken by value because the parser wants writable char pointers; they point into these strings,
// which live until the call returns. There is no program name in front: argv[0] is already the
// first option.
bool parse(std::vector<std::string> words, demo_options& options, std::string& error) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return parse_demo_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

// A folder of its own for one test, removed again at the end of the scope. The name uses the
// current test's name, so it can only be created while a test runs.
struct temp_folder {
    fs::path path;
    temp_folder() {
        path = fs::temp_directory_path() / ("tolvex-demo-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of the same name; its files must not
        // reach this test.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~temp_folder() {
        std::error_code ec;
        // The overload with an error code does not throw, which matters in a destructor that may
        // run while a failure unwinds.
        fs::remove_all(path, ec);
    }
};

void write_file(const fs::path& p, const std::string& bytes) {
    // Binary mode keeps "\r\n" and the byte count as given. The stream closes on return, so the
    // file can be read right after the call.
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

} // namespace

TEST(HostFrontDemo, OptionsTakeValuesAndRefuseWhatDoesNotFit) {
    struct row {
        std::vector<std::string> words;
        bool ok;
        int frames, width, height;
        std::string out;
    };
    // The first row gives the defaults. The others try both spellings, "--name value" and
    // "--name=value", and the limits: 1000 frames pass while 0 and 1001 do not, and sides of 8 and
    // 4096 pass while 7 and 4097 do not. In refused rows the numbers are fillers that are never
    // compared.
    const row rows[] = {
        {{}, true, 30, 320, 240, "demo-out"},
        {{"--frames", "4", "--size", "64x48", "--out", "x y"}, true, 4, 64, 48, "x y"},
        {{"--frames=1000", "--size=4096x8", "--out=/tmp/d"}, true, 1000, 4096, 8, "/tmp/d"},
        {{"--frames", "0"}, false, 0, 0, 0, ""},
        {{"--frames", "1001"}, false, 0, 0, 0, ""},
        {{"--frames", "12a"}, false, 0, 0, 0, ""},
        {{"--frames"}, false, 0, 0, 0, ""},
        {{"--size", "64"}, false, 0, 0, 0, ""},
        {{"--size", "7x48"}, false, 0, 0, 0, ""},
        {{"--size", "64x4097"}, false, 0, 0, 0, ""},
        {{"--size", "-64x48"}, false, 0, 0, 0, ""},
        {{"--out", ""}, false, 0, 0, 0, ""},
        {{"--verbose=1"}, false, 0, 0, 0, ""},
        {{"demo-out"}, false, 0, 0, 0, ""},
    };
    for (const row& r : rows) {
        demo_options options;
        std::string error;
        std::string words;
        // The brackets make an empty word, as after "--out", visible in the trace.
        for (auto& w : r.words) words += " [" + w + "]";
        SCOPED_TRACE(words);
        ASSERT_EQ(parse(r.words, options, error), r.ok) << error;
        if (!r.ok) {
            // After a refusal only the message is checked; what the options then hold is left
            // open.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.frames, r.frames);
        EXPECT_EQ(options.width, r.width);
        EXPECT_EQ(options.height, r.height);
        EXPECT_EQ(options.out, r.out);
    }
}

TEST(HostFrontDemo, SheetFramesSpreadFromFirstToLast) {
    // Frame i of n is i * (count - 1) / (n - 1), rounded to the nearest. For 30 frames and 6
    // columns the steps are 0, 5.8, 11.6, 17.4, 23.2 and 29, which gives 0, 6, 12, 17, 23, 29.
    EXPECT_EQ(contact_sheet_frames(30, 6), (std::vector<int>{0, 6, 12, 17, 23, 29}));
    // With fewer frames than columns each frame appears once, without repeats to fill the row.
    EXPECT_EQ(contact_sheet_frames(4, 6), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(contact_sheet_frames(7, 6), (std::vector<int>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(contact_sheet_frames(1, 6), (std::vector<int>{0}));
    EXPECT_EQ(contact_sheet_frames(100000, 2), (std::vector<int>{0, 99999}));
    EXPECT_TRUE(contact_sheet_frames(0, 6).empty());
}

TEST(HostFrontDemo, SheetAveragesThumbnailsIntoAnOpaqueGrid) {
    // Two rows of one 4 x 2 frame each, shrunk to 2 x 1: each thumbnail pixel is a 2 x 2 mean.
    std::vector<pixel_rgba> a(8, pixel_rgba{0, 0, 0, 0}), b(8, pixel_rgba{200, 100, 50, 0});
    a[0] = a[1] = a[4] = a[5] = pixel_rgba{100, 40, 255, 0}; // the left 2 x 2 block
    std::vector<sheet_row> rows(2);
    rows[0].frames.push_back(a);
    rows[1].frames.push_back(b);
    int w = 0, h = 0;
    // The rows set no size of their own, so their frames count as 4 x 2, the size passed here. The
    // argument after it asks for the smaller thumbnails; the tests below pass 0 and get cells of
    // the full frame size.
    std::vector<pixel_rgba> sheet = contact_sheet(rows, 4, 2, 2, w, h);
    const int gap = 4;
    // A gap lies around and between the cells: 4 + 2 + 4 = 10 wide and 4 + 1 + 4 + 1 + 4 = 14
    // high.
    ASSERT_EQ(w, gap + 2 + gap);
    ASSERT_EQ(h, gap + 1 + gap + 1 + gap);
    ASSERT_EQ(sheet.size(), static_cast<size_t>(w * h));
    auto at = [&](int x, int y) { return sheet[static_cast<size_t>(y * w + x)]; };
    EXPECT_EQ(at(gap, gap).r, 100);
    EXPECT_EQ(at(gap, gap).b, 255);
    EXPECT_EQ(at(gap + 1, gap).r, 0);
    // The second row starts after two gaps and one thumbnail row, at y = 9.
    EXPECT_EQ(at(gap, 2 * gap + 1).g, 100);
    // The input pixels all have alpha 0, so the 255 must come from the sheet itself.
    for (const pixel_rgba& p : sheet) ASSERT_EQ(p.a, 255);
    // The gaps keep the background.
    EXPECT_EQ(at(0, 0).r, at(w - 1, h - 1).r);
    EXPECT_NE(at(0, 0).r, 100);
}

TEST(HostFrontDemo, SheetShrinksARowOfWiderFramesIntoItsCellsCentred) {
    // Frames of 4 x 4 in cells of 4 x 4; the second row's frames are 9 x 4 (two frames and a
    // divider): shrunk by 2 to 4 x 2, with one row of background above and one below.
    std::vector<sheet_row> rows(2);
    rows[0].frames.push_back(std::vector<pixel_rgba>(16, pixel_rgba{10, 10, 10, 0}));
    std::vector<pixel_rgba> wide(36, pixel_rgba{0, 0, 0, 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) wide[size_t(y * 9 + x)] = pixel_rgba{uint8_t(20 * x), uint8_t(100 + y), 0, 0};
    rows[1].frames.push_back(wide);
    // A row whose frames differ from the sheet's frame size states its own. Halving 9 columns
    // gives 4 whole blocks, so the ninth column does not show up in the thumbnail.
    rows[1].width = 9;
    rows[1].height = 4;
    int w = 0, h = 0;
    std::vector<pixel_rgba> sheet = contact_sheet(rows, 4, 4, 0, w, h);
    const int gap = 4;
    ASSERT_EQ(w, gap + 4 + gap);
    ASSERT_EQ(h, gap + 4 + gap + 4 + gap);
    // Reads sheet by reference, so after the sheet is built again below it looks at the new one.
    // The background is copied before that and stays comparable.
    auto at = [&](int x, int y) { return sheet[static_cast<size_t>(y * w + x)]; };
    const pixel_rgba background = at(0, 0);
    const int top = 2 * gap + 4;
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(at(gap + x, top).r, background.r) << x;
        EXPECT_EQ(at(gap + x, top + 3).r, background.r) << x;
        // each pixel the mean of a 2 x 2 block: red 20 * 2x and 20 * (2x + 1), green 100 + 2y and one more
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(at(gap + x, top + 1 + y).r, 40 * x + 10) << x << " " << y;
            EXPECT_EQ(at(gap + x, top + 1 + y).g, 101 + 2 * y) << x << " " << y; // (a + a + a+1 + a+1 + 2) / 4
        }
    }
    // A row whose frames are not of its size is left empty.
    rows[1].width = 8;
    sheet = contact_sheet(rows, 4, 4, 0, w, h);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(gap + x, top + 1).r, background.r) << x;
}

TEST(HostFrontDemo, SheetNamesItsRowsAndNumbersItsColumnsInMargins) {
    // Two rows of two 4 x 4 frames; labels at scale 1 (cells under 64 pixels high).
    std::vector<sheet_row> rows(2);
    for (sheet_row& r : rows)
        for (int c = 0; c < 2; ++c) r.frames.push_back(std::vector<pixel_rgba>(16, pixel_rgba{0, 0, 200, 0}));
    rows[0].label = "Kept";
    rows[1].label = "Glow + Colour grade";
    int w = 0, h = 0;
    const std::vector<pixel_rgba> sheet = contact_sheet(rows, 4, 4, 0, w, h, {"0", "29"}, "Frame");
    // The left margin is as wide as the longest row label and the top margin as high as one line
    // of text, each with a gap on both sides. The thumbnails start at (x0, y0).
    const int gap = 4, x0 = gap + text_width("Glow + Colour grade", 1) + gap, y0 = gap + glyph_height + gap;
    ASSERT_EQ(w, x0 + 2 * (4 + gap));
    ASSERT_EQ(h, y0 + 2 * (4 + gap));
    auto at = [&](int x, int y) { return sheet[static_cast<size_t>(y * w + x)]; };
    // The thumbnails after the margins.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(at(x0 + c * (4 + gap), y0 + r * (4 + gap)).b, 200) << r << c;
    // Each label is the font's text where the sheet puts it: drawn alone on the background, the
    // same pixels.
    auto drawn_alone = [&](int x, int y, const std::string& text) {
        std::vector<pixel_rgba> alone(sheet.size(), at(0, 0));
        draw_text(alone, w, h, x, y, text, 1, pixel_rgba{224, 224, 224, 255});
        int inked = 0, differing = 0;
        for (int py = y; py < y + glyph_height; ++py)
            for (int px = x; px < x + text_width(text, 1); ++px) {
                const pixel_rgba a = alone[static_cast<size_t>(py * w + px)], s = at(px, py);
                // Red 224 is the ink colour given to draw_text, so this counts the pixels of the
                // letters.
                inked += a.r == 224;
                differing += a.r != s.r || a.b != s.b;
            }
        // Without any ink, two blank areas would agree and the comparison would prove nothing.
        EXPECT_GT(inked, 0) << text;
        EXPECT_EQ(differing, 0) << text;
    };
    drawn_alone(gap, gap, "Frame");
    // Centred on the height of its cell; the added 4 + gap moves down by one cell to the second
    // row.
    drawn_alone(gap, y0 + (4 - glyph_height) / 2 + 4 + gap, "Glow + Colour grade");
    // Centred over the second column. Where the text is wider than the 4-pixel cell the offset is
    // negative and the label sticks out on both sides.
    drawn_alone(x0 + 4 + gap + (4 - text_width("29", 1)) / 2, gap, "29");
    // Without labels the sheet has no margins (the layout of before).
    for (sheet_row& r : rows) r.label.clear();
    // Only the size matters here, so the picture is dropped. Column names are left out as well,
    // which leaves 4 + 2 * (4 + 4) = 20 pixels.
    contact_sheet(rows, 4, 4, 0, w, h);
    EXPECT_EQ(w, gap + 2 * (4 + gap));
}

TEST(HostFrontDemo, FontGlyphsAreDistinctAndSmallLettersAreCapitals) {
    const std::string drawn = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-.?";
    std::set<std::string> seen;
    for (char c : drawn) {
        unsigned char rows[glyph_height];
        EXPECT_TRUE(glyph_rows(c, rows)) << c;
        // The rows of a glyph are packed into a string of fixed length, zero bytes included, so
        // insert fails exactly when two characters have the same shape.
        EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<char*>(rows), glyph_height)).second) << c << " looks like another";
        // A glyph is at most five pixels wide: only the low five bits of a row may be set.
        for (unsigned char row : rows) EXPECT_EQ(row & ~0x1Fu, 0u) << c;
    }
    unsigned char small[glyph_height], capital[glyph_height], unknown[glyph_height], question[glyph_height];
    glyph_rows('g', small);
    glyph_rows('G', capital);
    EXPECT_EQ(std::memcmp(small, capital, glyph_height), 0);
    // The false reports the missing glyph, yet the rows are filled all the same, with the shape of
    // the question mark.
    EXPECT_FALSE(glyph_rows('|', unknown));
    glyph_rows('?', question);
    EXPECT_EQ(std::memcmp(unknown, question, glyph_height), 0) << "a character without a glyph shows as ?";
}

TEST(HostFrontDemo, KeptPixelsAreReadOnlyFromAResultOfTheExpectedSize) {
    temp_folder t;
    const std::string header = (t.path / "QUENBRIXEL_0_0000.txt").string();
    // 2 x 3 pixels of four bytes each, 24 in all. Byte 4 is therefore the first byte of pixel 1.
    std::string image(2 * 3 * 4, '\0');
    image[4] = 9; // pixel 1, red
    write_file(t.path / "QUENBRIXEL_0_0000.i", image);
    std::vector<pixel_rgba> pixels;
    std::string error;

    // The pixel file is already there. Without the header next to it the result still does not
    // count as kept.
    EXPECT_FALSE(read_result_pixels(header, 2, 3, pixels, error)); // no header
    EXPECT_NE(error.find("no kept result"), std::string::npos);

    // The first two lines are width and height, with either kind of line ending; the third may be
    // 0 or 1. "3, 2" has the same number of pixels as "2, 3" and is refused all the same, so the
    // sides are compared one by one.
    const struct {
        std::string header_text;
        bool ok;
    } cases[] = {
        {"2\r\n3\r\n1\r\n", true},
        {"2\n3\n0\n", true},
        {"3\n2\n0\n", false},
        {"-2\n3\n0\n", false},
        {"2\n", false},
        {"two\nthree\n0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header_text);
        write_file(header, c.header_text);
        // Emptied so that pixels or a message of the previous case cannot satisfy the checks of
        // this one.
        pixels.clear();
        error.clear();
        ASSERT_EQ(read_result_pixels(header, 2, 3, pixels, error), c.ok) << error;
        if (c.ok) {
            ASSERT_EQ(pixels.size(), 6u);
            EXPECT_EQ(pixels[1].r, 9);
        }
    }
    // A short image file is refused, not read past its end.
    write_file(header, "2\n3\n0\n");
    // Four bytes short of the 24 that the header calls for; the message must name the size that
    // was found.
    write_file(t.path / "QUENBRIXEL_0_0000.i", std::string(20, '\0'));
    EXPECT_FALSE(read_result_pixels(header, 2, 3, pixels, error));
    EXPECT_NE(error.find("20 bytes"), std::string::npos);
}
