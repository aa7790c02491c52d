// e^x in float, the same bits on every target: computed in double from a table of 2^(j/32) and
// a short series, rounded once to float. The MinGW runtime's exp is x87 code, several times
// slower than the native one; this one costs the same on both.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sample {

namespace exponential_detail {
inline const std::array<double, 32>& powers_of_two() {
    static const std::array<double, 32> table = [] {
        std::array<double, 32> t{};
        for (int j = 0; j < 32; ++j) t[static_cast<size_t>(j)] = std::exp2(j / 32.0);
        return t;
    }();
    return table;
}
// 2^e for e from -126 to 127, exactly.
inline double power_of_two(int e) {
    const uint32_t bits = static_cast<uint32_t>(e + 127) << 23;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace exponential_detail

inline float exponential(float x) {
    if (x != x) return x;
    if (x < -104.0f) return 0.0f;
    if (x > 89.0f) return std::numeric_limits<float>::infinity();
    // x = (32 m + j) ln2 / 32 + r with |r| <= ln2 / 64: e^x = 2^m 2^(j/32) e^r
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to a whole number
    const double scaled = static_cast<double>(x) * (32.0 / ln2);
    const double whole = scaled + shifter - shifter;
    const int k = static_cast<int>(whole);
    const double r = (scaled - whole) * (ln2 / 32.0);
    const double series = 1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0)))));
    const int j = k & 31, m = (k - j) / 32;
    // 2^m as the product of two floats' powers of two (32-bit words only: cheap on i686 too)
    const int half = m / 2;
    const double scale = exponential_detail::power_of_two(half) * exponential_detail::power_of_two(m - half);
    return static_cast<float>(scale * exponential_detail::powers_of_two()[static_cast<size_t>(j)] * series);
}

} // namespace sample
