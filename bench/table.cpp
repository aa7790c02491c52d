/*
 * Collects the benchmarks' results in global lists and prints them as one text page. Rows and
 * notes are gathered first and printed together at the end, because the column widths depend on
 * all the rows. print_table measures every cell, divides the remaining page between the two text
 * columns, and sends cells and notes through the same word wrapper.
 */
#include "table.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "measure.h"

namespace bench {

std::vector<row> table;
std::vector<std::string> notes;
std::vector<std::string> growth_lines;
std::string disk_line;

void add_row(row r) { table.push_back(std::move(r)); }

// Fills lines greedily with whole words; runs of blanks in the text shrink to one. The width must
// be greater than the indent's length, or the room on later lines would be nothing and the cutting
// of long words would not end.
std::vector<std::string> wrapped(const std::string& text, size_t width, const std::string& indent) {
    std::vector<std::string> lines;
    std::string line, word;
    std::istringstream words(text);
    // The indent is put in front only at the end, so lines after the first must leave space for it
    // now.
    auto room = [&] { return lines.empty() ? width : width - indent.size(); };
    while (words >> word) {
        // A word too long for a line is cut, and the room is asked anew after each piece: 25
        // letters at width 10 with an indent of 1 become 10, 9 and 6.
        while (word.size() > room()) {
            if (!line.empty()) lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, room()));
            word.erase(0, room());
        }
        if (!line.empty() && line.size() + 1 + word.size() > room()) lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
    }
    // Empty text still yields one empty line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    for (size_t i = 1; i < lines.size(); ++i) lines[i] = indent + lines[i];
    return lines;
}

constexpr size_t page_width = 100;

void print_table() {
    std::printf("\n");
    for (const std::string& line : wrapped(std::string("TOLVEX benchmarks (") + target_name +
                                               ", optimised build; medians of side-by-side repetitions, reps: how many)",
                                           page_width, "   "))
        std::printf("%s\n", line.c_str());
    if (!disk_line.empty())
        for (const std::string& line : wrapped("work folder's disk: " + disk_line, page_width, "   "))
            std::printf("%s\n", line.c_str());
    std::printf("\n");
    constexpr int columns = 8;
    // These are starting widths in the order cells returns; widen only ever raises them.
    size_t w[columns] = {1, 11, 4, 6, 5, 5, 6, 3};
    const row head{"#", "measurement", "TOLVEX", "against", "ratio", "target", "met"};
    // reps comes third here though it is not third in the row, and 0 shows as blank, as for a row
    // that continues another.
    auto cells = [](const row& r) {
        std::vector<std::string> c = {r.number, r.what, r.reps > 0 ? std::to_string(r.reps) : "", r.tolvex,
                                      r.other, r.ratio, r.target, r.met};
        return c;
    };
    // Under Wine the floors are shown without targets, but for the passes against the native build's.
    auto shown = [](row r) {
#if defined(_WIN32)
        // The row came in by value, so the table keeps its real target and verdict.
        if (!r.against_native) r.target.assign(1, '-'), r.met.clear();
#endif
        return r;
    };
    auto widen = [&](const std::vector<std::string>& c) {
        for (int i = 0; i < columns; ++i) w[i] = std::max(w[i], c[i].size());
    };
    std::vector<std::string> head_cells = cells(head);
    // The heading's reps is 0 and would show blank, so its title is set by hand.
    head_cells[2] = "reps";
    widen(head_cells);
    // Measured on the row as shown, the same form that is printed below; otherwise widths and
    // cells could disagree.
    for (const row& r : table) widen(cells(shown(r)));
    // The two texts, measurement and against, share what the other columns leave of the page, as
    // their widths are, and wrap within it.
    size_t others = 2 * (columns - 1);
    // Starts from the two blanks between neighbouring columns, 14 for eight columns, and adds the
    // six that do not wrap.
    for (int i : {0, 2, 3, 5, 6, 7}) others += w[i];
    // Comparing before subtracting keeps the unsigned difference from wrapping round. At least 24
    // stays for the texts, even if the page then grows wider than planned.
    const size_t room = page_width > others + 24 ? page_width - others : 24;
    if (w[1] + w[4] > room) {
        // the shorter keeps its width up to half the room, the longer takes the rest
        const size_t half = room / 2;
        // With room 50 and texts of 70 and 20, the 20 is within half and stays, so the 70 gets 30.
        if (w[1] <= half) w[4] = room - w[1];
        else if (w[4] <= half) w[1] = room - w[4];
        else w[1] = half, w[4] = room - half;
    }
    auto print = [&](const std::vector<std::string>& c) {
        std::vector<std::vector<std::string>> parts(columns);
        size_t lines = 1;
        for (int i = 0; i < columns; ++i) {
            parts[i] = wrapped(c[i], w[i], i == 1 || i == 4 ? " " : "");
            lines = std::max(lines, parts[i].size());
        }
        // The row is as high as its tallest cell; cells with fewer lines are filled with blanks so
        // that the columns after them stay aligned.
        for (size_t l = 0; l < lines; ++l) {
            std::string line;
            for (int i = 0; i < columns; ++i) {
                std::string cell = l < parts[i].size() ? parts[i][l] : "";
                cell.resize(w[i], ' ');
                line += cell + (i < columns - 1 ? "  " : "");
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            std::printf("%s\n", line.c_str());
        }
    };
    print(head_cells);
    std::string rule;
    for (int i = 0; i < columns; ++i) rule += std::string(w[i], '-') + (i < columns - 1 ? "  " : "");
    std::printf("%s\n", rule.c_str());
    for (const row& r : table) print(cells(shown(r)));
    if (!notes.empty()) std::printf("\n");
    for (const std::string& n : notes)
        for (const std::string& line : wrapped(n, page_width, "   ")) std::printf("%s\n", line.c_str());
    if (!growth_lines.empty()) std::printf("\n");
    for (const std::string& text : growth_lines) {
        // the table's own lines keep their columns; its sentences wrap
        if (text.size() <= page_width) {
            std::printf("%s\n", text.c_str());
            continue;
        }
        // The wrapper drops leading blanks, so they are taken off here and put before each line. A
        // text led by 4 blanks wraps at 96.
        const std::string lead = text.substr(0, text.find_first_not_of(' '));
        for (const std::string& line : wrapped(text, page_width - lead.size(), "   "))
            std::printf("%s%s\n", lead.c_str(), line.c_str());
    }
}

std::string met(bool ok) { return ok ? "yes" : "NO"; }

} // namespace bench
