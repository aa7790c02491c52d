// The platform corner's bounded copy into a fixed-size buffer.
#pragma once
#include <cstddef>
#include <cstring>

namespace tolvex::platform {

// At most size - 1 bytes of src (null: none), always terminated; nothing when size is 0.
inline void copy_bounded(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    const size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) std::memmove(dst, src, n);
    dst[n] = '\0';
}
template <size_t N>
inline void copy_bounded(char (&dst)[N], const char* src) {
    copy_bounded(dst, N, src);
}

// src after the text already in dst, cut to the buffer.
template <size_t N>
inline void append_bounded(char (&dst)[N], const char* src) {
    const size_t used = strnlen(dst, N - 1);
    copy_bounded(dst + used, N - used, src);
}

} // namespace tolvex::platform
