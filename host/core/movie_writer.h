// Movie files of the reference host.
//   native: FFmpeg. ".mov" with codec 0x726C6520 -> QuickTime Animation (qtrle, argb);
//           ".mov" with another codec -> PNG frames; ".avi" -> FFV1 (bgra, lossless).
//   win32:  an own writer, uncompressed 32-bit frames: ".avi" -> RIFF AVI with BI_RGB
//           bottom-up BGRA frames, ".mov" -> QuickTime with 'raw ' 32-bit frames.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/image.h"

namespace reference_host {

inline constexpr uint32_t codec_quicktime_animation = 0x726C6520; // 'rle '

class movie_writer {
public:
    virtual ~movie_writer() = default;
    // codec: the host's codec value (0x726C6520 = QuickTime Animation); error text on failure
    static std::unique_ptr<movie_writer> open(const std::string& path, uint32_t codec, int width,
                                              int height, int frame_rate, std::string& error);
    // One frame of width x height pixels, top row first.
    virtual bool add_frame(const pixel_rgba* pixels) = 0;
    virtual bool close() = 0;
};

} // namespace reference_host
