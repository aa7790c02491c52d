// Pictures made of two images of one size, and how far the two differ.
#pragma once
#include <cstddef>
#include <vector>

#include "sdk/image.h"

namespace tolvex {

enum class comparison_picture { side_by_side = 0, wipe = 1, difference = 2 };

struct comparison_view {
    comparison_picture picture = comparison_picture::side_by_side;
    int wipe_percent = 50;     // the share of the width, 0 to 100, that shows the first image
    int difference_factor = 1; // 1 to 64
};

inline constexpr int max_difference_factor = 64;
// The column between the halves of a side-by-side picture.
inline constexpr pixel_rgba divider_pixel{255, 255, 255, 255};

int clamp_wipe_percent(int percent);
int clamp_difference_factor(int factor);

// The picture of first and second (width x height pixels each, row by row), of the same size:
// side by side, the first's left half, a one-pixel divider at column width / 2, the second's
// right half; a wipe, the first's columns left of width * percent / 100 and the second's from
// there; the difference, each colour channel's absolute difference times the factor (at most
// 255), opaque.
std::vector<pixel_rgba> compose_comparison(const pixel_rgba* first, const pixel_rgba* second, int width, int height,
                                           const comparison_view& view);

// Pixels whose red, green or blue differs (alpha is not compared), and the largest absolute
// difference of one of those channels (0 to 255).
struct pixel_difference {
    int differing = 0;
    int largest = 0;
};
pixel_difference measure_difference(const pixel_rgba* first, const pixel_rgba* second, size_t count);

} // namespace tolvex
