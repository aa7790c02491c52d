// The effector passes' time per frame on disk, set side by side across the two targets of one run
// of bench/run.sh: the native run writes its figures to a file, the win32 run under Wine reads
// them and sets its own against them (target: at most twice the native time).
#pragma once
#include <string>

namespace bench {

// The pass of the row took seconds per frame: kept for the file natively; under Wine a row
// (continuing the row's) against the native figure.
void pass_per_frame(const std::string& number, double seconds);
// Natively: the figures kept so far into path ("row seconds" lines).
void write_pass_figures(const std::string& path);
// Under Wine: the native run's figures, from the file write_pass_figures wrote.
void read_pass_figures(const std::string& path);

} // namespace bench
