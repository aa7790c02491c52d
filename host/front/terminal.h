// The terminal test and UTF-8 checking; the host's own platform corner.
#pragma once
#include <string>

namespace reference_host {

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(const std::string& text);
// Whether standard input is a terminal.
bool stdin_is_terminal();
// Whether the plug-ins' folder and file pickers ask the host (native) rather than the system
// (win32, whose pickers a script cannot answer).
bool pickers_are_scripted();
// Standard output and error end their lines with LF on every target.
void plain_line_ends();

} // namespace reference_host
