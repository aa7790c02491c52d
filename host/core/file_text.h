// Texts in the host's own one-record-a-line files (settings, scenes): blanks, controls, '%' and
// DEL as "%XX", so that a text is always one word.
#pragma once
#include <string>

namespace reference_host {

std::string percent_escape(const std::string& text);
// false for a damaged text (a '%' without two hexadecimal digits).
bool percent_unescape(const std::string& text, std::string& out);
// 0 to 15 for a hexadecimal digit, -1 otherwise.
int hex_digit(char c);

} // namespace reference_host
