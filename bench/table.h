// The table the benchmarks print: its rows, the notes below it and the cost table after them, in
// at most 100 columns.
#pragma once
#include <string>
#include <vector>

namespace bench {

struct row {
    std::string number, what, tolvex, other, ratio, target, met;
    int reps = 0; // repetitions behind the row's medians; 0 for a row that continues the one above
    // Under Wine only these rows (the passes against the native build's) keep a target: the others
    // show their floors without one.
    bool against_native = false;
};
extern std::vector<row> table;
extern std::vector<std::string> notes;
extern std::vector<std::string> growth_lines; // printed after the notes
extern std::string disk_line; // the work folder's file system and mount options, under the title

void add_row(row r);
// Words of text in lines of at most width characters (a longer word cut); indent before every
// line after the first.
std::vector<std::string> wrapped(const std::string& text, size_t width, const std::string& indent = "");
void print_table();
std::string met(bool ok);

} // namespace bench
