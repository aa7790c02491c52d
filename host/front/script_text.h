// Host scripts as text: one command a line, words split at blanks, "double quotes" around a
// word with blanks ("" inside quotes is one quote), # outside quotes starts a comment.
#pragma once
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace reference_host {

// A fault of the script itself; line 0 when no line is known.
struct script_error : std::runtime_error {
    script_error(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;
};

struct script_line {
    int number = 0; // 1-based line of the script
    std::vector<std::string> words;
};

// The words of one line; throws script_error (line 0) for an unterminated quote.
std::vector<std::string> tokenize(const std::string& line);
// Every non-empty line of a script, with its line number. A UTF-8 byte order mark and CR line
// ends are taken off; a NUL byte is refused.
std::vector<script_line> read_script(std::istream& in);

// Strict number words: decimal (with optional sign) or 0x hexadecimal; false when not a number
// or out of the 32-bit range (hexadecimal may give the full unsigned range, stored as its bits).
bool parse_int(const std::string& word, int& value);
bool parse_float(const std::string& word, float& value);

} // namespace reference_host
