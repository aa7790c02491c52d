/*
 * Turns repeated timings into the figures the benchmarks print, and holds the small file and
 * process helpers they share. A measurement calls settle, reads the clock and hands the start to
 * seconds_since; the collected seconds then go through median and spread into text. Errors leave
 * through fail as a runtime_error.
 */
#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace bench {

bench_sizes sizes;

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

#if defined(_WIN32)
void settle() {}
const char* const target_name = "win32 under Wine";
#else
void settle() { ::sync(); }
const char* const target_name = "native";
#endif

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's repetitions in order. An even count averages
// the middle two: 1, 2, 4, 9 gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double spread(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return (*high - *low) / 2;
}

std::string fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string ms(double seconds) { return fixed(seconds * 1000.0, 1) + " ms"; }

std::string difference(const std::vector<double>& a, const std::vector<double>& b) {
    const double d = median(a) - median(b), noise = spread(a) + spread(b);
    // Noise is never negative, so a negative difference also falls through to the wording below.
    if (d > noise) return ms(d);
    if (a.size() < 2 || b.size() < 2) return "none seen (one run: no spread to judge by)";
    return "none beyond the noise (" + ms(noise) + ")";
}

std::string folder_text(const fs::path& p) {
    std::string s = p.string();
    if (s.empty() || s.back() != sep) s += sep;
    return s;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::vector<char> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Output is read to its end before the pipe is closed, so a child that prints a lot is not left
// blocked on a full pipe.
child_result run_child(const std::vector<std::string>& words) {
    std::string command;
#if defined(_WIN32)
    // cmd.exe keeps the inner quotes of a command wrapped in one more pair
    for (const std::string& word : words) command += (command.empty() ? "\"" : " \"") + word + "\"";
    command = "\"" + command + "\"";
    std::FILE* p = _popen(command.c_str(), "r");
#else
    for (const std::string& word : words) command += (command.empty() ? "'" : " '") + word + "'";
    std::FILE* p = popen(command.c_str(), "r");
#endif
    if (!p) fail("cannot run " + command);
    child_result result;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p)) result.output += buffer;
#if defined(_WIN32)
    result.status = _pclose(p);
#else
    // This is the wait status, not the bare exit code: 0 means a normal exit with 0.
    result.status = pclose(p);
#endif
    return result;
}

} // namespace bench
