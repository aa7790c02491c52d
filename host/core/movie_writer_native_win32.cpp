// Windows: the host's own uncompressed writers (no FFmpeg for this target).
//   ".avi" -> RIFF AVI, BI_RGB 32-bit frames; ".mov" and anything else -> QuickTime 'raw ' 32-bit.
// The codec value is not used: both files hold every pixel as it was given.
#if defined(_WIN32)
#include "core/movie_writer.h"
#include "core/movie_writer_own.h"

namespace reference_host {

std::unique_ptr<movie_writer> movie_writer::open(const std::string& path, uint32_t codec, int width, int height,
                                                 int frame_rate, std::string& error) {
    (void)codec;
    if (movie_extension(path) == ".avi") return open_raw_avi_writer(path, width, height, frame_rate, error);
    return open_raw_mov_writer(path, width, height, frame_rate, error);
}

} // namespace reference_host
#endif
