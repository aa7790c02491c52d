// The host's image window content and its element layouts. Slots: the base's five, then the
// operations in the order declared.
#pragma once
#include "unknown.h"

// One pixel: four 8-bit channels in the order red, green, blue, alpha.
struct pixel_rgba {
    uint8_t r, g, b, a;
};
static_assert(sizeof(pixel_rgba) == 4);

// The Z value of a pixel: distance from the camera as a 32-bit float (larger is farther).
using z_value = float;
static_assert(sizeof(z_value) == 4);

// The real-colour value of a pixel: red, green, blue as 32-bit floats, unbounded above.
struct real_color_value {
    float r, g, b;
};
static_assert(sizeof(real_color_value) == 12);

// A rectangle of pixels: left and top included, right and bottom excluded.
struct pixel_rect {
    int left, top, right, bottom;
};

// Blocks are row by row, top row first, left to right; a block of a rectangle holds
// (right - left) x (bottom - top) elements. Rectangles outside the image throw host_error.
class image_interface : public unknown_interface {
public:
    virtual bool has_image() = 0;
    virtual void get_size(int& width, int& height) = 0;
    virtual void get_pixel_block(const pixel_rect& rect, pixel_rgba* block) = 0;
    virtual void set_pixel_block(const pixel_rect& rect, const pixel_rgba* block) = 0;
    virtual bool has_z_values() = 0;
    virtual void get_z_block(const pixel_rect& rect, z_value* block) = 0;
    virtual void set_z_block(const pixel_rect& rect, const z_value* block) = 0;
    virtual bool has_real_color() = 0;
    virtual void get_real_color_block(const pixel_rect& rect, real_color_value* block) = 0;
    virtual void set_real_color_block(const pixel_rect& rect, const real_color_value* block) = 0;
    // A copy of the pixels with the given bits per pixel (24 or 32); one reference.
    virtual image_interface* duplicate_image(int bits_per_pixel) = 0;
    // Writes the image as a Windows bitmap; throws host_error when it cannot.
    virtual void save_image(const char* path) = 0;
};
