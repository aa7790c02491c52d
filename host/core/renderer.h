// The reference host's software renderer: a small ray tracer of a fixed, animated scene.
#pragma once
#include <functional>
#include <vector>

#include "sdk/image.h"

namespace reference_host {

struct vec3 {
    float x, y, z;
};

struct camera_setup {
    vec3 position{0, 2, 8};
    vec3 target{0, 0.5f, 0};
    float fov_degrees = 45;
};

// One rendered frame: pixels (alpha 255 on geometry, 0 on the background), Z (distance from
// the camera, 1e10 on the background) and, when asked for, unclamped real colour.
struct frame_buffers {
    int width = 0, height = 0;
    bool has_real_color = false;
    std::vector<pixel_rgba> pixels;
    std::vector<float> z;
    std::vector<real_color_value> real_color;
};

// Z of a background pixel.
inline constexpr float background_z = 1e10f;

// Antialiasing: samples x samples rays per pixel, 1 to max_samples.
inline constexpr int max_samples = 8;

// Deterministic: the same arguments give the same bytes. progress(fraction) may be null.
// With samples above 1 the colours are the mean of the pixel's rays; Z and alpha stay those of
// the ray through the pixel's centre.
void render_frame(const camera_setup& camera, int frame, int width, int height, bool real_color,
                  frame_buffers& out, const std::function<void(float)>& progress, int samples = 1);

// Row by row, world to camera (camera looks along -Z, Y up).
void camera_matrix(const camera_setup& camera, float matrix[16]);

} // namespace reference_host
