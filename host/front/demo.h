// tolvex-host demo: the controller's main job on the built-in animated scene, driven through the
// TOLVEX window with the host's own script commands and queued answers, exactly as a user would:
// render all frames once into section 0, run "Depth fog" over them into section 0's movie, take
// three kept frames apart as an interrupted render would and render and effect only those again,
// copy section 0 to section 1, run "Glow" and "Colour grade" over section 1 into a movie of its own,
// then a summary with the time of every pass against the rendering. Each section's work folder
// and movie file come in its section record, as a scene carries them, so that no folder or file
// picker comes up: the demo runs the same way where the pickers are the system's dialogs.
//
// Everything is written into OUT.partial and renamed to OUT only when all of it succeeded.
#pragma once
#include <string>
#include <vector>

#include "sdk/image.h"

namespace reference_host {

struct demo_options {
    int frames = 30;
    int width = 320, height = 240;
    int quality = 4;              // the host renderer's antialiasing: quality x quality rays per pixel
    std::string out = "demo-out"; // relative to the working folder
    bool verbose = false;         // print the host's own lines (dialogs, questions, messages)
};

// The words after "demo". False with a text for the user on a bad or unknown option.
bool parse_demo_options(int argc, char** argv, demo_options& options, std::string& error);

// The frames a contact sheet shows: all of them up to `columns`, else `columns` frames spread
// evenly from the first to the last.
std::vector<int> contact_sheet_frames(int frame_count, int columns);

// One row of a contact sheet: frames of one size, top row first.
struct sheet_row {
    std::vector<std::vector<pixel_rgba>> frames;
    int width = 0, height = 0; // the frames' size; 0: the sheet's
    std::string label;         // drawn in a margin left of the row; none: no margin
};

// A grid of thumbnails (each frame box-filtered down to at most max_thumb_width pixels wide) on a
// dark background; every pixel opaque. width and height are the frames' size unless a row gives
// its own: a row of larger frames is box-filtered by the smallest whole factor that fits them into
// the cells and centred in them. Row labels go in a margin on the left, column_labels (one per
// column; none: no margin) in one above the cells, with column_heading above the row labels; all in
// the bitmap font, twice its size when the cells are at least 64 pixels high.
std::vector<pixel_rgba> contact_sheet(const std::vector<sheet_row>& rows, int width, int height, int max_thumb_width,
                                      int& sheet_width, int& sheet_height,
                                      const std::vector<std::string>& column_labels = {},
                                      const std::string& column_heading = {});

// The pixels of a kept or effected result from its header (width, height) and image file; false
// with a reason when the files are missing, malformed or not of the expected size.
bool read_result_pixels(const std::string& header_path, int width, int height, std::vector<pixel_rgba>& pixels,
                        std::string& error);

// `tolvex-host demo [--frames N] [--size WxH] [--quality N] [--out DIR] [--verbose]`; answers the exit status.
int demo_main(int argc, char** argv);
// The demo's command line and one line per option with its range and default, each line starting
// with `indent`.
std::string demo_usage(const std::string& indent);

} // namespace reference_host
