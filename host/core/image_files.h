// Image files of the reference host: 32-bit Windows bitmaps and PNG.
#pragma once
#include <string>
#include <vector>

#include "sdk/image.h"

namespace reference_host {

// Writes a 32 bits per pixel bitmap (BITMAPINFOHEADER, bottom-up rows, BGRA); false on failure.
// It is not flushed to the disk: the plug-in that asked for it (save_image) flushes it.
bool write_bmp32(const std::string& path, int width, int height, const pixel_rgba* pixels);

// Reads a bitmap of 24 or 32 bits per pixel (bottom-up or top-down, uncompressed or
// BI_BITFIELDS); false on failure or a malformed file. 24-bit files read with alpha 255.
bool read_bmp32(const std::string& path, int& width, int& height, std::vector<pixel_rgba>& pixels);

// Writes an 8-bit RGBA PNG; false on failure.
bool write_png(const std::string& path, int width, int height, const pixel_rgba* pixels);

} // namespace reference_host
