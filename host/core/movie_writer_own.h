// The host's own movie writers (no external library): uncompressed 32-bit frames.
//   AVI: RIFF AVI 1.0, one video stream, BI_RGB 32 bits, bottom-up BGRA frames, idx1 index.
//   MOV: QuickTime, one video track of 'raw ' depth 32 samples (ARGB), one sample per chunk.
// Files stay below 2 GiB; a frame that would pass that fails.
#pragma once
#include <memory>
#include <string>

#include "core/movie_writer.h"

namespace reference_host {

std::unique_ptr<movie_writer> open_raw_avi_writer(const std::string& path, int width, int height,
                                                  int frame_rate, std::string& error);
std::unique_ptr<movie_writer> open_raw_mov_writer(const std::string& path, int width, int height,
                                                  int frame_rate, std::string& error);

// Checks the arguments every writer shares; false with error text when they cannot make a movie.
bool check_movie_arguments(const std::string& path, int width, int height, int frame_rate, std::string& error);

// The file name's extension in lower case, with its dot ("" when it has none).
std::string movie_extension(const std::string& path);

} // namespace reference_host
