/*
 * Carries the passes' times per frame from one build to the other through a small text file. The
 * native build collects them in a map, which is then written out; the Windows build has to read
 * that file before its first pass is reported, because each report looks its row up at once and
 * adds a comparison to the table.
 */
#include "pass_figures.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "measure.h"
#include "table.h"

namespace bench {

namespace {
std::map<std::string, double> kept;   // natively: this run's figures
std::map<std::string, double> native; // under Wine: the native run's
bool native_read = false;
} // namespace

void pass_per_frame(const std::string& number, double seconds) {
#if defined(_WIN32)
    const std::string what = "the pass per frame, against the native build's of this run";
    const auto found = native.find(number);
    // A missing figure still gives a row, without a ratio, and its text tells a file that was not
    // read from one that lacks this row.
    if (found == native.end())
        add_row({"", what, ms(seconds),
                 native_read ? "no native figure for row " + number : "no native figures (--native-figures FILE)", "",
                 "<= 2.00", "-", 0, true});
    else
        add_row({"", what, ms(seconds), "native per frame " + ms(found->second), fixed(seconds / found->second, 2),
                 "<= 2.00", met(seconds <= 2.0 * found->second), 0, true});
#else
    // A second time for the same row replaces the first.
    kept[number] = seconds;
#endif
}

void write_pass_figures(const std::string& path) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) fail("cannot write " + path);
    for (const auto& [number, seconds] : kept) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %.9f\n", number.c_str(), seconds);
        out << line;
    }
    if (!out) fail("cannot write " + path);
}

void read_pass_figures(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::string number;
    double seconds = 0;
    // The figure is a divisor later, so zero and negative ones are left out and count as missing.
    while (in >> number >> seconds)
        if (seconds > 0) native[number] = seconds;
    native_read = true;
}

} // namespace bench
