// Pictures made of two images of one size, and how far the two differ.
#pragma once
#include <cstddef>
#include <vector>

#include "sdk/image.h"

namespace tolvex {

enum class comparison_picture { side_by_side = 0, wipe = 1, difference = 2 };

// A difference factor of 0: the frame's largest difference becomes full brightness.
inline constexpr int auto_difference_factor = 0;
inline constexpr int max_difference_factor = 64;

struct comparison_view {
    comparison_picture picture = comparison_picture::side_by_side;
    int wipe_percent = 50;                          // the share of the width, 0 to 100, that shows the first image
    int difference_factor = auto_difference_factor; // auto, or 1 to 64
};

// The column between the two frames of a side-by-side picture.
inline constexpr pixel_rgba divider_pixel{255, 255, 255, 255};
// The colours a wipe's line is chosen from, the first of equals preferred.
inline constexpr pixel_rgba wipe_line_colours[] = {
    {255, 255, 255, 255}, {0, 0, 0, 255},     {255, 0, 0, 255},   {0, 255, 0, 255},
    {0, 0, 255, 255},     {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255},
};

int clamp_wipe_percent(int percent);
// 0 (auto) to 64; below 0 is auto.
int clamp_difference_factor(int factor);

struct comparison_image {
    int width = 0;
    int height = 0;
    std::vector<pixel_rgba> pixels; // row by row, every pixel opaque
};

// The picture of first and second (width x height pixels each, row by row):
// - side by side, 2 x width + 1 by height: each row of first, a one-pixel divider, the row of second;
// - a wipe, width by height: first's columns left of the split (width * percent / 100), second's
//   from there, and a one-pixel line on the split's column (the last column at 100 %) in the one of
//   wipe_line_colours whose smallest distance to the pixels beside the line is the largest;
// - the difference, width by height: each colour channel's absolute difference times the factor
//   (at most 255), or with the auto factor scaled to 255 * difference / largest difference of the
//   frame, rounded; a frame without a difference is black.
// Alpha is 255 throughout.
comparison_image compose_comparison(const pixel_rgba* first, const pixel_rgba* second, int width, int height,
                                    const comparison_view& view);

// Pixels whose red, green or blue differs (alpha is not compared), and the largest absolute
// difference of one of those channels (0 to 255).
struct pixel_difference {
    int differing = 0;
    int largest = 0;
};
pixel_difference measure_difference(const pixel_rgba* first, const pixel_rgba* second, size_t count);

// The figures of a whole comparison, frame by frame.
struct comparison_totals {
    int frames = 0;
    long long pixels = 0;
    long long differing = 0;
    int most_frame = -1; // the first frame with the most differing pixels
    int most_differing = 0;
    int largest = 0;

    void add(int frame, const pixel_difference& found, long long frame_pixels);
    // The share of differing pixels over every compared pixel, in percent; 0 without pixels.
    double differing_percent() const;
};

} // namespace tolvex
