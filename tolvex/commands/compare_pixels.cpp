#include "commands/compare_pixels.h"

#include <algorithm>
#include <cstdlib>

namespace tolvex {

namespace {

int channel_difference(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); }

uint8_t amplified(uint8_t a, uint8_t b, int factor) {
    return static_cast<uint8_t>(std::min(255, channel_difference(a, b) * factor));
}

} // namespace

int clamp_wipe_percent(int percent) { return std::clamp(percent, 0, 100); }
int clamp_difference_factor(int factor) { return std::clamp(factor, 1, max_difference_factor); }

std::vector<pixel_rgba> compose_comparison(const pixel_rgba* first, const pixel_rgba* second, int width, int height,
                                           const comparison_view& view) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<pixel_rgba> picture(count);
    if (view.picture == comparison_picture::difference) {
        const int factor = clamp_difference_factor(view.difference_factor);
        for (size_t i = 0; i < count; ++i)
            picture[i] = {amplified(first[i].r, second[i].r, factor), amplified(first[i].g, second[i].g, factor),
                          amplified(first[i].b, second[i].b, factor), 255};
        return picture;
    }
    const bool side_by_side = view.picture == comparison_picture::side_by_side;
    const int split = side_by_side ? width / 2 : width * clamp_wipe_percent(view.wipe_percent) / 100;
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const size_t i = row + static_cast<size_t>(x);
            picture[i] = x < split ? first[i] : second[i];
        }
        if (side_by_side && split < width) picture[row + static_cast<size_t>(split)] = divider_pixel;
    }
    return picture;
}

pixel_difference measure_difference(const pixel_rgba* first, const pixel_rgba* second, size_t count) {
    pixel_difference found;
    for (size_t i = 0; i < count; ++i) {
        const int largest = std::max({channel_difference(first[i].r, second[i].r),
                                      channel_difference(first[i].g, second[i].g),
                                      channel_difference(first[i].b, second[i].b)});
        if (largest == 0) continue;
        ++found.differing;
        found.largest = std::max(found.largest, largest);
    }
    return found;
}

} // namespace tolvex
