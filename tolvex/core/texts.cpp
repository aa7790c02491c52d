/*
 * Formats text in two passes: the first only measures, so the string gets its exact length, and an
 * empty or failed result gives an empty string.
 */
#include "core/texts.h"

#include <cstdarg>
#include <cstdio>

namespace tolvex {

bool english_texts = true;

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

} // namespace tolvex
