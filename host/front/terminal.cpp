// Terminal test per target, and UTF-8 checking.
#include "front/terminal.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <unistd.h>
#endif


namespace reference_host {

#if defined(_WIN32)
// _isatty is also true for NUL and other character devices; only a console is a terminal.
bool stdin_is_terminal() {
    DWORD mode = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    return in != INVALID_HANDLE_VALUE && in != nullptr && GetConsoleMode(in, &mode) != 0;
}
bool pickers_are_scripted() { return false; }
// In the default text mode the Windows runtime writes each "\n" as CR LF; binary mode lets it
// through unchanged.
void plain_line_ends() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
#else
bool stdin_is_terminal() { return isatty(0) != 0; }
bool pickers_are_scripted() { return true; }
void plain_line_ends() {}
#endif

// Checks one sequence at a time. A rejected one costs a single byte and one U+FFFD, and decoding
// resumes at the next byte, so the bytes C3 41 give U+FFFD followed by "A".
std::string valid_utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        // The lead byte's top bits give the length: C3 >> 5 is 6, so 2 bytes. A stray continuation
        // byte such as 80 gives 0 and is rejected.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (ok && len > 1) {
            unsigned cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            // Smallest code point for each length; it refuses overlong forms, such as C0 80, which
            // decodes to 0.
            static const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

} // namespace reference_host
