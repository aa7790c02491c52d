// The comparison pictures and the difference statistics of two images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/compare_pixels.h"

using namespace tolvex;

namespace {

bool operator==(const pixel_rgba& a, const pixel_rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Two images whose every pixel differs from every other: first's pixels are (i, 2i, 3i, 7), second's
// (100 + i, 150 + i, 200 + i, 9).
std::vector<pixel_rgba> image(int count, bool second) {
    std::vector<pixel_rgba> pixels;
    for (int i = 0; i < count; ++i)
        pixels.push_back(second ? pixel_rgba{uint8_t(100 + i), uint8_t(150 + i), uint8_t(200 + i), 9}
                                : pixel_rgba{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 7});
    return pixels;
}

// Which image each pixel of a picture came from, row by row: 'a' first, 'b' second, '|' divider.
std::string sources(const std::vector<pixel_rgba>& picture, const std::vector<pixel_rgba>& first,
                    const std::vector<pixel_rgba>& second) {
    std::string out;
    for (size_t i = 0; i < picture.size(); ++i)
        out += picture[i] == first[i] ? 'a' : picture[i] == second[i] ? 'b' : picture[i] == divider_pixel ? '|' : '?';
    return out;
}

} // namespace

TEST(ComparePixels, SideBySideAndWipeTakeColumnsFromEachSide) {
    struct row {
        comparison_picture picture;
        int percent, width, height;
        const char* expected;
    } rows[] = {
        {comparison_picture::side_by_side, 0, 5, 2, "aa|bbaa|bb"},
        {comparison_picture::side_by_side, 0, 4, 1, "aa|b"},
        {comparison_picture::side_by_side, 0, 1, 1, "|"},
        {comparison_picture::wipe, 50, 5, 2, "aabbbaabbb"},
        {comparison_picture::wipe, 0, 4, 1, "bbbb"},
        {comparison_picture::wipe, 100, 4, 1, "aaaa"},
        {comparison_picture::wipe, 75, 4, 1, "aaab"},
        // out of range: clamped
        {comparison_picture::wipe, -20, 4, 1, "bbbb"},
        {comparison_picture::wipe, 250, 4, 1, "aaaa"},
    };
    for (const row& r : rows) {
        const int count = r.width * r.height;
        const std::vector<pixel_rgba> first = image(count, false), second = image(count, true);
        comparison_view view;
        view.picture = r.picture;
        view.wipe_percent = r.percent;
        const std::vector<pixel_rgba> picture = compose_comparison(first.data(), second.data(), r.width, r.height, view);
        EXPECT_EQ(sources(picture, first, second), r.expected) << int(r.picture) << " " << r.percent << " " << r.width;
    }
}

TEST(ComparePixels, DifferenceIsTheAmplifiedChannelDifferenceOpaque) {
    struct row {
        pixel_rgba first, second;
        int factor;
        pixel_rgba expected;
    } rows[] = {
        {{10, 20, 30, 0}, {4, 26, 30, 255}, 1, {6, 6, 0, 255}},
        {{10, 20, 30, 0}, {4, 26, 30, 255}, 3, {18, 18, 0, 255}},
        {{200, 0, 1, 5}, {0, 200, 0, 5}, 64, {255, 255, 64, 255}},
        // out of range: clamped to 1 and 64
        {{10, 0, 0, 0}, {4, 0, 0, 0}, 0, {6, 0, 0, 255}},
        {{10, 0, 0, 0}, {9, 0, 0, 0}, 100, {64, 0, 0, 255}},
    };
    for (const row& r : rows) {
        comparison_view view;
        view.picture = comparison_picture::difference;
        view.difference_factor = r.factor;
        const std::vector<pixel_rgba> picture = compose_comparison(&r.first, &r.second, 1, 1, view);
        ASSERT_EQ(picture.size(), 1u);
        EXPECT_TRUE(picture[0] == r.expected) << r.factor << ": " << int(picture[0].r) << " " << int(picture[0].g)
                                              << " " << int(picture[0].b) << " " << int(picture[0].a);
    }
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
