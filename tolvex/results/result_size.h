// The bytes a kept or effected result takes on the disk, estimated from its frame size.
#pragma once

namespace tolvex {

// The header, camera record and bitmap header of one result, at most.
inline constexpr long long result_overhead_bytes = 4096;

// Z, image and bitmap of 4 bytes a pixel each, 12 more a pixel with real colour, and the overhead.
inline long long result_bytes(int width, int height, bool real_color) {
    if (width <= 0 || height <= 0) return 0;
    const long long pixels = static_cast<long long>(width) * height;
    return pixels * (real_color ? 24 : 12) + result_overhead_bytes;
}

} // namespace tolvex
