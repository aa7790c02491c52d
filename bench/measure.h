// What every benchmark measures with: the sizes it works on, the clock, medians and spreads of
// repetitions, and how figures are written.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tolvex/platform/platform.h"

namespace bench {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

inline constexpr char sep = tolvex::platform::path_separator;

// What the benchmarks work on.
struct bench_sizes {
    int frame_width = 1920, frame_height = 1080; // 1 and 5: one frame
    int frames = 30, width = 640, height = 480;  // 2, 3 and 7: kept frames through the window
    int libraries = 200;                         // 4: the plug-in scan
    int own_width = 320, own_height = 240, own_quality = 4; // 6: the demo's rendering
    int growth_frames[3] = {10, 30, 90};         // 8: the pass's cost, at width x height and twice each side
};
extern bench_sizes sizes;
inline constexpr bench_sizes quick_sizes{160, 120, 4, 64, 48, 20, 32, 24, 1, {2, 3, 4}};

std::string size_text(int width, int height);

// Every measurement starts with no dirty pages of the one before it: written data is flushed
// first, so that one measurement does not pay for the writeback of another. Windows has no call
// that flushes every file: there the durable writes' own flushes are all.
void settle();
extern const char* const target_name;

double seconds_since(clock_type::time_point start);
// The seconds side takes, after settle().
template <class Side>
double timed(Side&& side) {
    settle();
    const auto start = clock_type::now();
    side();
    return seconds_since(start);
}

double median(std::vector<double> v);
// Half the range of repeated measurements: how far one of them may lie from another's middle.
double spread(const std::vector<double>& v);

std::string fixed(double v, int decimals);
std::string ms(double seconds);
// The median of a less that of b as a time; a difference within the repetitions' spread (or below
// 0) is said in words, never printed as a negative figure.
std::string difference(const std::vector<double>& a, const std::vector<double>& b);

std::string folder_text(const fs::path& p);

// What a child process printed, and how it ended.
struct child_result {
    int status = -1;
    std::string output;
};
// Runs words (the program first) as a command of the system's shell and reads what it prints;
// fails the benchmark when it cannot be started.
child_result run_child(const std::vector<std::string>& words);
[[noreturn]] void fail(const std::string& what);
std::vector<char> read_all(const std::string& path);

} // namespace bench
