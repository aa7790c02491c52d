// The OpenEXR files the keeping of a frame is compared with.
#pragma once
#ifdef TOLVEX_BENCH_OPENEXR
#include <string>

#include <ImfCompression.h>

#include "sdk/image.h"

namespace bench {

// OpenEXR's own threads: as many as the machine has (Imf::setGlobalThreadCount); the number set.
int exr_use_all_threads();

// The same channels as a kept result: the 8-bit RGBA pixel packed in one UINT channel, Z and the
// three real-colour values as FLOAT. Written as the controller writes (durable, as plain_files
// says): under a temporary name, flushed, renamed over path, the folder flushed.
void exr_write(const std::string& folder, const std::string& name, Imf::Compression compression, int w, int h,
               const pixel_rgba* pixels, const float* z, const real_color_value* real);
void exr_read(const std::string& path, int w, int h, pixel_rgba* pixels, float* z,
              real_color_value* real);

} // namespace bench
#endif
