// The comparison pictures and the difference statistics of two images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/compare_pixels.h"

using namespace tolvex;

namespace {

bool operator==(const pixel_rgba& a, const pixel_rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Two images whose every pixel differs from every other and from every line colour: first's
// pixels are (1 + i, 1 + 2i, 1 + 3i, 7), second's (100 + i, 150 + i, 200 + i, 0).
std::vector<pixel_rgba> image(int count, bool second) {
    std::vector<pixel_rgba> pixels;
    for (int i = 0; i < count; ++i)
        pixels.push_back(second ? pixel_rgba{uint8_t(100 + i), uint8_t(150 + i), uint8_t(200 + i), 0}
                                : pixel_rgba{uint8_t(1 + i), uint8_t(1 + 2 * i), uint8_t(1 + 3 * i), 7});
    return pixels;
}

pixel_rgba opaque(pixel_rgba p) {
    p.a = 255;
    return p;
}

// Where each pixel of a picture came from, row by row, one word a pixel: "a3" first's pixel 3 made
// opaque, "b3" second's, "|" the divider of a side-by-side picture, "L" a wipe line colour, "?"
// anything else; rows end in "/".
std::string sources(const comparison_image& picture, const std::vector<pixel_rgba>& first,
                    const std::vector<pixel_rgba>& second, bool side_by_side) {
    std::string out;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const pixel_rgba& p = picture.pixels[i];
        std::string word = "?";
        for (size_t k = 0; k < first.size(); ++k) {
            if (p == opaque(first[k])) word = "a" + std::to_string(k);
            if (p == opaque(second[k])) word = "b" + std::to_string(k);
        }
        if (side_by_side && p == divider_pixel) word = "|";
        for (const pixel_rgba& colour : wipe_line_colours)
            if (!side_by_side && p == colour) word = "L";
        out += word + ((i + 1) % static_cast<size_t>(picture.width) == 0 ? "/" : " ");
    }
    return out;
}

comparison_image compose(const std::vector<pixel_rgba>& first, const std::vector<pixel_rgba>& second, int width,
                         int height, comparison_picture kind, int percent = 50, int factor = auto_difference_factor) {
    comparison_view view;
    view.picture = kind;
    view.wipe_percent = percent;
    view.difference_factor = factor;
    return compose_comparison(first.data(), second.data(), width, height, view);
}

} // namespace

TEST(ComparePixels, SideBySideShowsBothWholeFramesAndTheWipeItsLine) {
    struct row {
        comparison_picture picture;
        int percent, width, height;
        const char* expected;
    } rows[] = {
        {comparison_picture::side_by_side, 0, 3, 2, "a0 a1 a2 | b0 b1 b2/a3 a4 a5 | b3 b4 b5/"},
        {comparison_picture::side_by_side, 0, 1, 1, "a0 | b0/"},
        {comparison_picture::wipe, 50, 5, 2, "a0 a1 L b3 b4/a5 a6 L b8 b9/"},
        {comparison_picture::wipe, 75, 4, 1, "a0 a1 a2 L/"},
        {comparison_picture::wipe, 25, 4, 1, "a0 L b2 b3/"},
        // at the edges the line takes the first or the last column
        {comparison_picture::wipe, 0, 4, 1, "L b1 b2 b3/"},
        {comparison_picture::wipe, 100, 4, 1, "a0 a1 a2 L/"},
        {comparison_picture::wipe, 50, 1, 2, "L/L/"},
        // out of range: clamped
        {comparison_picture::wipe, -20, 4, 1, "L b1 b2 b3/"},
        {comparison_picture::wipe, 250, 4, 1, "a0 a1 a2 L/"},
    };
    for (const row& r : rows) {
        const int count = r.width * r.height;
        const std::vector<pixel_rgba> first = image(count, false), second = image(count, true);
        const comparison_image picture = compose(first, second, r.width, r.height, r.picture, r.percent);
        const bool side_by_side = r.picture == comparison_picture::side_by_side;
        const int width = side_by_side ? 2 * r.width + 1 : r.width;
        EXPECT_EQ(picture.width, width) << r.expected;
        EXPECT_EQ(picture.height, r.height) << r.expected;
        ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(width * r.height)) << r.expected;
        EXPECT_EQ(sources(picture, first, second, side_by_side), r.expected) << int(r.picture) << " " << r.percent << " " << r.width;
    }
}

TEST(ComparePixels, WipeLineTakesTheColourFarthestFromBothSides) {
    const pixel_rgba white{255, 255, 255, 0}, black{0, 0, 0, 0}, red{255, 0, 0, 0}, green{0, 255, 0, 0},
        grey{128, 128, 128, 0};
    struct row {
        const char* name;
        pixel_rgba left, right; // every pixel of the first and of the second image
        int percent;
        pixel_rgba line;
    } rows[] = {
        {"white on both sides", white, white, 50, {0, 0, 0, 255}},
        {"black on both sides", black, black, 50, {255, 255, 255, 255}},
        {"white against black: the first of the colours as far from both", white, black, 50, {255, 0, 0, 255}},
        {"red against green", red, green, 50, {255, 255, 255, 255}},
        {"grey against black", grey, black, 50, {255, 0, 0, 255}},
        // at the edges only one side is beside the line
        {"at 0 % only the second", white, black, 0, {255, 255, 255, 255}},
        {"at 100 % only the first", white, black, 100, {0, 0, 0, 255}},
    };
    for (const row& r : rows) {
        const std::vector<pixel_rgba> first(8, r.left), second(8, r.right);
        const comparison_image picture = compose(first, second, 4, 2, comparison_picture::wipe, r.percent);
        const int line = r.percent == 100 ? 3 : 4 * r.percent / 100;
        for (int y = 0; y < 2; ++y) EXPECT_TRUE(picture.pixels[size_t(y * 4 + line)] == r.line) << r.name;
    }
}

TEST(ComparePixels, DifferenceIsScaledToTheLargestOrByTheFactorOpaque) {
    struct row {
        const char* name;
        std::vector<pixel_rgba> first, second;
        int factor;
        std::vector<pixel_rgba> expected;
    } rows[] = {
        {"by hand", {{10, 20, 30, 0}}, {{4, 26, 30, 255}}, 1, {{6, 6, 0, 255}}},
        {"by hand, times 3", {{10, 20, 30, 0}}, {{4, 26, 30, 255}}, 3, {{18, 18, 0, 255}}},
        {"by hand, at most 255", {{200, 0, 1, 5}}, {{0, 200, 0, 5}}, 64, {{255, 255, 64, 255}}},
        {"by hand, above 64 clamped", {{10, 0, 0, 0}}, {{9, 0, 0, 0}}, 100, {{64, 0, 0, 255}}},
        // auto: the largest difference of the frame becomes 255, the others in proportion
        {"auto, a difference of 3 levels",
         {{225, 225, 225, 0}, {222, 100, 50, 0}, {9, 9, 9, 9}},
         {{222, 224, 225, 0}, {225, 100, 50, 255}, {9, 9, 9, 0}},
         auto_difference_factor,
         {{255, 85, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 255}}},
        {"auto, rounded", {{7, 1, 4, 0}}, {{0, 0, 0, 0}}, auto_difference_factor, {{255, 36, 146, 255}}},
        {"auto, no difference stays black", {{5, 6, 7, 0}, {1, 2, 3, 0}}, {{5, 6, 7, 255}, {1, 2, 3, 9}},
         auto_difference_factor, {{0, 0, 0, 255}, {0, 0, 0, 255}}},
        {"below 0 is auto", {{4, 0, 0, 0}, {2, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, -5, {{255, 0, 0, 255}, {128, 0, 0, 255}}},
    };
    for (const row& r : rows) {
        const int count = static_cast<int>(r.first.size());
        const comparison_image picture = compose(r.first, r.second, count, 1, comparison_picture::difference, 50, r.factor);
        ASSERT_EQ(picture.pixels.size(), r.expected.size()) << r.name;
        EXPECT_EQ(picture.width, count) << r.name;
        for (size_t i = 0; i < r.expected.size(); ++i) {
            const pixel_rgba& p = picture.pixels[i];
            EXPECT_TRUE(p == r.expected[i]) << r.name << " pixel " << i << ": " << int(p.r) << " " << int(p.g) << " "
                                            << int(p.b) << " " << int(p.a);
        }
    }
}

TEST(ComparePixels, EveryPictureIsOpaque) {
    std::vector<pixel_rgba> first = image(12, false), second = image(12, true);
    for (pixel_rgba& p : first) p.a = 0;
    for (comparison_picture kind : {comparison_picture::side_by_side, comparison_picture::wipe, comparison_picture::difference})
        for (const pixel_rgba& p : compose(first, second, 4, 3, kind).pixels) EXPECT_EQ(p.a, 255) << int(kind);
}

TEST(ComparePixels, CountsPixelsWhoseColourDiffersAndTheLargestDifference) {
    struct row {
        std::vector<pixel_rgba> first, second;
        int differing, largest;
    } rows[] = {
        {{{1, 2, 3, 4}, {5, 6, 7, 8}}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 0, 0},
        // alpha alone does not count
        {{{1, 2, 3, 4}, {5, 6, 7, 8}}, {{1, 2, 3, 0}, {5, 6, 7, 255}}, 0, 0},
        {{{10, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 0, 0}}, {{20, 2, 3, 4}, {5, 6, 207, 8}, {0, 0, 0, 0}}, 2, 200},
        {{{0, 0, 255, 0}}, {{0, 1, 0, 0}}, 1, 255},
        {{{9, 9, 9, 9}}, {{0, 0, 0, 9}}, 1, 9},
    };
    for (const row& r : rows) {
        const pixel_difference found = measure_difference(r.first.data(), r.second.data(), r.first.size());
        EXPECT_EQ(found.differing, r.differing) << r.first.size();
        EXPECT_EQ(found.largest, r.largest) << r.first.size();
    }
}

TEST(ComparePixels, TotalsOfARunKeepTheFirstFrameWithTheMostDifferingPixels) {
    comparison_totals totals;
    EXPECT_EQ(totals.differing_percent(), 0.0);
    totals.add(2, {0, 0}, 100);
    EXPECT_EQ(totals.most_frame, 2); // a run without a difference names its first frame
    totals.add(3, {30, 4}, 100);
    totals.add(5, {10, 9}, 100);
    totals.add(6, {30, 1}, 100);
    EXPECT_EQ(totals.frames, 4);
    EXPECT_EQ(totals.pixels, 400);
    EXPECT_EQ(totals.differing, 70);
    EXPECT_EQ(totals.most_frame, 3);
    EXPECT_EQ(totals.most_differing, 30);
    EXPECT_EQ(totals.largest, 9);
    EXPECT_DOUBLE_EQ(totals.differing_percent(), 17.5);
    // more pixels than an int holds
    comparison_totals big;
    for (int f = 0; f < 3; ++f) big.add(f, {2000000000, 1}, 2000000000);
    EXPECT_EQ(big.differing, 6000000000LL);
    EXPECT_DOUBLE_EQ(big.differing_percent(), 100.0);
}
