// Comparing two sections frame by frame in the image window.
#pragma once
#include <string>

#include "core/state.h"

namespace tolvex {

// The comparison movie of section against other: "QUENBRIXEL_Cmp<section>_<other>.mov" in folder
// (with its final separator). A path too long for the host is refused when the movie is begun,
// with the box that names it.
std::string comparison_movie_path(const char* folder, int section, int other);

// Shows section's results against other's (kept or effected, side by side, wiped or as their
// difference), frame by frame as asked, with one line per frame saying how far they differ and one
// for the whole run, and makes the comparison movie when asked (an existing one is replaced only
// when the user agrees). Writes no result file. 0 when done, stopped or cancelled by a step
// question; -1 when refused, cancelled or failed.
int compare_sections(host_interface* host, int section, int other);

} // namespace tolvex
