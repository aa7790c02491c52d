// 32-bit Windows bitmaps and PNG files (stored deflate blocks, no external library).
#include "core/image_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include "tolvex/platform/platform.h"

namespace reference_host {
namespace {

// Largest image the readers and writers accept (pixels per side), so that sizes never overflow.
constexpr int max_side = 32768;
constexpr uint64_t max_pixels = uint64_t(1) << 28;

struct file_closer {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

bool valid_size(int width, int height) {
    return width > 0 && height > 0 && width <= max_side && height <= max_side &&
           uint64_t(width) * uint64_t(height) <= max_pixels;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put32_be(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

// Created exclusively when new, else through a temporary of its own renamed over path (no link
// followed either way). to_disk false: the caller (a plug-in) flushes the file before it puts it
// in place.
bool write_all(const std::string& path, const std::vector<uint8_t>& bytes, bool to_disk = true) {
    return tolvex::platform::write_file_new_or_replacing(path, std::string(bytes.begin(), bytes.end()), to_disk);
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void png_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put32_be(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32_be(out, crc32(out.data() + start, out.size() - start));
}

} // namespace

bool write_bmp32(const std::string& path, int width, int height, const pixel_rgba* pixels) {
    if (!pixels || !valid_size(width, height)) return false;
    const uint32_t image_bytes = uint32_t(width) * uint32_t(height) * 4;
    std::vector<uint8_t> out;
    out.reserve(54 + size_t(image_bytes));
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + image_bytes); // file size
    put32(out, 0);                // reserved
    put32(out, 54);               // offset of the pixels
    put32(out, 40);               // BITMAPINFOHEADER
    put32(out, uint32_t(width));
    put32(out, uint32_t(height)); // positive: bottom-up
    put16(out, 1);                // planes
    put16(out, 32);               // bits per pixel
    put32(out, 0);                // BI_RGB
    put32(out, image_bytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    out.resize(54 + size_t(image_bytes));
    uint8_t* to = out.data() + 54;
    for (int y = height - 1; y >= 0; --y) {
        const pixel_rgba* row = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, to += 4) {
            to[0] = row[x].b;
            to[1] = row[x].g;
            to[2] = row[x].r;
            to[3] = row[x].a;
        }
    }
    // Bitmaps are written for a plug-in (save_image), which flushes them itself.
    return write_all(path, out, false);
}

bool read_bmp32(const std::string& path, int& width, int& height, std::vector<pixel_rgba>& pixels) {
    file_ptr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long end = std::ftell(f.get());
    if (end < 54 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    const uint64_t file_size = uint64_t(end);
    uint8_t header[54 + 12];
    const size_t header_read = std::fread(header, 1, sizeof header, f.get());
    if (header_read < 54 || header[0] != 'B' || header[1] != 'M') return false;
    const uint32_t offset = get32(header + 10);
    const uint32_t info_size = get32(header + 14);
    if (info_size < 40 || info_size > 1024) return false;
    const int32_t w = static_cast<int32_t>(get32(header + 18));
    const int32_t h_raw = static_cast<int32_t>(get32(header + 22));
    const uint32_t planes = get16(header + 26);
    const uint32_t bits = get16(header + 28);
    const uint32_t compression = get32(header + 30);
    if (planes != 1 || (bits != 24 && bits != 32)) return false;
    if (h_raw == std::numeric_limits<int32_t>::min()) return false;
    const bool top_down = h_raw < 0;
    const int32_t h = top_down ? -h_raw : h_raw;
    if (!valid_size(w, h)) return false;
    // BI_RGB, or BI_BITFIELDS with the usual BGRA masks.
    if (compression == 3) {
        if (bits != 32 || header_read < 54 + 12) return false;
        if (get32(header + 54) != 0x00FF0000u || get32(header + 58) != 0x0000FF00u ||
            get32(header + 62) != 0x000000FFu)
            return false;
    } else if (compression != 0) {
        return false;
    }
    const uint64_t bytes_per_pixel = bits / 8;
    const uint64_t row_bytes = (uint64_t(w) * bytes_per_pixel + 3) & ~uint64_t(3);
    const uint64_t data_bytes = row_bytes * uint64_t(h);
    if (offset < 14 + info_size || uint64_t(offset) > file_size || file_size - offset < data_bytes) return false;
    if (std::fseek(f.get(), long(offset), SEEK_SET) != 0) return false;
    std::vector<uint8_t> data(static_cast<size_t>(data_bytes));
    if (std::fread(data.data(), 1, data.size(), f.get()) != data.size()) return false;

    std::vector<pixel_rgba> result(size_t(w) * size_t(h));
    for (int32_t row = 0; row < h; ++row) {
        const int32_t y = top_down ? row : h - 1 - row;
        const uint8_t* src = data.data() + size_t(row) * size_t(row_bytes);
        pixel_rgba* dst = result.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x, src += bytes_per_pixel)
            dst[x] = pixel_rgba{src[2], src[1], src[0], bits == 32 ? src[3] : uint8_t(255)};
    }
    width = w;
    height = h;
    pixels = std::move(result);
    return true;
}

bool write_png(const std::string& path, int width, int height, const pixel_rgba* pixels) {
    if (!pixels || !valid_size(width, height)) return false;
    // Raw scanlines: filter byte 0, then RGBA.
    const size_t row_bytes = size_t(width) * 4 + 1;
    std::vector<uint8_t> raw(row_bytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = raw.data() + size_t(y) * row_bytes;
        dst[0] = 0;
        std::memcpy(dst + 1, pixels + size_t(y) * size_t(width), size_t(width) * 4);
    }
    // zlib stream of stored blocks.
    std::vector<uint8_t> z;
    z.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    z.push_back(0x78);
    z.push_back(0x01);
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        put16(z, uint32_t(n));
        put16(z, uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32_be(z, b << 16 | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32_be(ihdr, uint32_t(width));
    put32_be(ihdr, uint32_t(height));
    ihdr.push_back(8); // bit depth
    ihdr.push_back(6); // RGBA
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return write_all(path, out);
}

} // namespace reference_host
