/*
 * Turns two equally sized pixel buffers into one opaque picture and measures how far they differ
 * in colour. compose_comparison picks a builder by the view's kind and returns a freshly allocated
 * image, leaving both sources untouched. measure_difference gives one frame's figures and also
 * supplies the scale for the auto factor, so the reported largest difference and the brightest
 * shown one agree. Nothing is remembered between calls except in a comparison_totals, which its
 * owner feeds once per frame. Buffer lengths are not checked: both must hold width times height
 * pixels.
 */
#include "commands/compare_pixels.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tolvex {

namespace {

constexpr uint8_t opaque = 255;

int channel_difference(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); }

int largest_channel_difference(const pixel_rgba& a, const pixel_rgba& b) {
    return std::max({channel_difference(a.r, b.r), channel_difference(a.g, b.g), channel_difference(a.b, b.b)});
}

// Squared, as only the order of distances matters; the most it can reach, 3 * 255 * 255 = 195075,
// fits an int.
int colour_distance(const pixel_rgba& a, const pixel_rgba& b) {
    const int r = int(a.r) - int(b.r), g = int(a.g) - int(b.g), bl = int(a.b) - int(b.b);
    return r * r + g * g + bl * bl;
}

pixel_rgba opaque_pixel(pixel_rgba p) {
    p.a = opaque;
    return p;
}

// A channel's difference as shown: times the factor, or with the auto factor (0) against the
// frame's largest difference.
uint8_t shown_difference(uint8_t a, uint8_t b, int factor, int largest) {
    const int d = channel_difference(a, b);
    if (factor != auto_difference_factor) return static_cast<uint8_t>(std::min(255, d * factor));
    // Adding half the divisor rounds to nearest: d = 3 with largest = 10 gives (765 + 5) / 10 =
    // 77. The zero test prevents a division by zero when the frames are equal.
    return largest == 0 ? 0 : static_cast<uint8_t>((d * 255 + largest / 2) / largest);
}

std::vector<pixel_rgba> difference_picture(const pixel_rgba* first, const pixel_rgba* second, size_t count, int factor) {
    // The auto factor costs an extra pass, since the frame's largest difference must be known
    // before the first pixel is scaled.
    const int largest = factor == auto_difference_factor ? measure_difference(first, second, count).largest : 0;
    std::vector<pixel_rgba> picture(count);
    for (size_t i = 0; i < count; ++i)
        picture[i] = {shown_difference(first[i].r, second[i].r, factor, largest),
                      shown_difference(first[i].g, second[i].g, factor, largest),
                      shown_difference(first[i].b, second[i].b, factor, largest), opaque};
    return picture;
}

std::vector<pixel_rgba> side_by_side_picture(const pixel_rgba* first, const pixel_rgba* second, int width, int height) {
    // With width 3 a row has 7 pixels: first in 0 to 2, the divider at 3, second in 4 to 6.
    const size_t w = static_cast<size_t>(width), out_width = 2 * w + 1;
    std::vector<pixel_rgba> picture(out_width * static_cast<size_t>(height));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        pixel_rgba* row = picture.data() + y * out_width;
        std::transform(first + y * w, first + (y + 1) * w, row, opaque_pixel);
        row[w] = divider_pixel;
        std::transform(second + y * w, second + (y + 1) * w, row + w + 1, opaque_pixel);
    }
    return picture;
}

// Of wipe_line_colours, the one farthest from the nearest pixel beside column line.
pixel_rgba wipe_line_colour(const std::vector<pixel_rgba>& picture, int width, int height, int line) {
    pixel_rgba best = wipe_line_colours[0];
    int best_distance = -1;
    for (const pixel_rgba& colour : wipe_line_colours) {
        // Stays INT_MAX when the line has no neighbours, as in a picture one pixel wide; the first
        // colour then wins.
        int nearest = INT_MAX;
        for (int y = 0; y < height; ++y)
            for (int x : {line - 1, line + 1})
                if (x >= 0 && x < width)
                    nearest = std::min(nearest, colour_distance(colour, picture[static_cast<size_t>(y) * width + x]));
        // Strictly greater, so that of equally distant colours the earlier in the list is kept.
        if (nearest > best_distance) {
            best = colour;
            best_distance = nearest;
        }
    }
    return best;
}

std::vector<pixel_rgba> wipe_picture(const pixel_rgba* first, const pixel_rgba* second, int width, int height,
                                     int percent) {
    // Integer division rounds the split down: width 7 at 50 % gives 3.
    const int split = width * clamp_wipe_percent(percent) / 100;
    std::vector<pixel_rgba> picture(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = opaque_pixel(static_cast<int>(i % static_cast<size_t>(width)) < split ? first[i] : second[i]);
    // Without columns the line below would be -1 and index outside the picture.
    if (width == 0) return picture;
    const int line = std::min(split, width - 1);
    // Chosen from the composed picture before the line is drawn, so inside the picture it is
    // judged against first's pixels on its left and second's on its right.
    const pixel_rgba colour = wipe_line_colour(picture, width, height, line);
    for (int y = 0; y < height; ++y) picture[static_cast<size_t>(y) * width + line] = colour;
    return picture;
}

} // namespace

int clamp_wipe_percent(int percent) { return std::clamp(percent, 0, 100); }
int clamp_difference_factor(int factor) { return std::clamp(factor, auto_difference_factor, max_difference_factor); }

comparison_image compose_comparison(const pixel_rgba* first, const pixel_rgba* second, int width, int height,
                                    const comparison_view& view) {
    comparison_image image;
    image.width = width;
    image.height = height;
    switch (view.picture) {
    case comparison_picture::side_by_side:
        // Must equal the row length side_by_side_picture builds, or the rows would be read skewed.
        image.width = 2 * width + 1;
        image.pixels = side_by_side_picture(first, second, width, height);
        break;
    case comparison_picture::wipe:
        image.pixels = wipe_picture(first, second, width, height, view.wipe_percent);
        break;
    case comparison_picture::difference:
        // Clamping here keeps the product in shown_difference at 255 * 64 or less.
        image.pixels = difference_picture(first, second, static_cast<size_t>(width) * static_cast<size_t>(height),
                                          clamp_difference_factor(view.difference_factor));
        break;
    }
    return image;
}

pixel_difference measure_difference(const pixel_rgba* first, const pixel_rgba* second, size_t count) {
    pixel_difference found;
    for (size_t i = 0; i < count; ++i) {
        const int largest = largest_channel_difference(first[i], second[i]);
        // Pixels that differ in alpha alone end here, uncounted.
        if (largest == 0) continue;
        ++found.differing;
        found.largest = std::max(found.largest, largest);
    }
    return found;
}

void comparison_totals::add(int frame, const pixel_difference& found, long long frame_pixels) {
    ++frames;
    pixels += frame_pixels;
    differing += found.differing;
    // The first frame added is taken even with no differing pixel; later ones must exceed it.
    // Counts of 5, 9 and 9 leave the second frame as most_frame.
    if (most_frame < 0 || found.differing > most_differing) {
        most_frame = frame;
        most_differing = found.differing;
    }
    largest = std::max(largest, found.largest);
}

double comparison_totals::differing_percent() const {
    // Weighted by pixels, not averaged over frames: 25 of 100 and then 0 of 300 give 6.25, not
    // 12.5.
    return pixels > 0 ? 100.0 * static_cast<double>(differing) / static_cast<double>(pixels) : 0.0;
}

} // namespace tolvex
