// Fixed-size texts and the choice between an English and a Japanese text.
#pragma once
#include <cstddef>
#include <cstring>

namespace tolvex {

// Size of every path and folder text: at most 259 characters, always terminated.
inline constexpr int path_size = 260;

// Copies src into a buffer of `size` bytes: at most size - 1 bytes, always terminated.
// A null src gives an empty text. The one bounded copy every fixed-size field goes through.
inline void copy_text(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    size_t n = 0;
    if (src)
        while (n + 1 < size && src[n]) ++n;
    std::memmove(dst, src ? src : "", n);
    dst[n] = '\0';
}
template <size_t N>
inline void copy_text(char (&dst)[N], const char* src) {
    copy_text(dst, N, src);
}

// Appends src to the text in dst (size bytes), cutting what does not fit.
inline void append_text(char* dst, size_t size, const char* src) {
    size_t used = std::strlen(dst);
    if (used + 1 >= size) return;
    copy_text(dst + used, size - used, src);
}
template <size_t N>
inline void append_text(char (&dst)[N], const char* src) {
    append_text(dst, N, src);
}

// true selects the English texts (the host's is_japanese_mode answered false).
extern bool english_texts;
// Whether the library's own texts are the Japanese ones.
inline bool japanese_texts() { return !english_texts; }

// The text of a pair in a language: japanese is japanese_texts() or a host's is_japanese_mode.
inline const char* tr(bool japanese, const char* english_text, const char* japanese_text) {
    return japanese ? japanese_text : english_text;
}

// The line of a command that a fault or a host error ended.
inline const char* aborted_text(bool japanese) { return tr(japanese, "Aborted(TOLVEX)", "強制終了(TOLVEX)"); }

} // namespace tolvex

#include <string>
namespace tolvex {
// printf-style formatting into a std::string; the format is always one of the library's own texts.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace tolvex
