// Comparing two sections frame by frame in the image window.
#pragma once
#include <string>

#include "commands/compare_pixels.h"
#include "core/state.h"

namespace tolvex {

// The comparison movie of section against other in one picture:
// "QUENBRIXEL_Cmp<section>_<other>_<SideBySide|Wipe|Difference>.mov" in folder (with its final
// separator). A path too long for the host is refused when the movie is begun, with the box that
// names it.
std::string comparison_movie_path(const char* folder, int section, int other, comparison_picture picture);

// Shows section's results against other's (kept or effected, side by side, wiped or as their
// difference), frame by frame as asked, with one line per frame saying how far they differ and one
// for the whole run, and makes the comparison movie when asked (an existing one is replaced only
// when the user agrees). Writes no result file; the rendering size it changed for its pictures is
// put back when it ends, also on a stop, a reset or a fault. 0 when done, stopped or cancelled by a step
// question; -1 when refused, cancelled or failed.
int compare_sections(host_interface* host, int section, int other);

} // namespace tolvex
