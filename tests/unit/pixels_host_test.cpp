// The reference host's renderer, image files and movie writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/image_files.h"
#include "core/movie_writer.h"
#include "core/movie_writer_own.h"
#include "core/renderer.h"

namespace fs = std::filesystem;
using namespace reference_host;

namespace {

// Returns a path that does not exist yet: a file left by an earlier run or an earlier call with
// the same name is removed first. The folder is shared, so two calls with one name in a test give
// the same path, and the second deletes what the first wrote.
fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / "tolvex_pixels_test";
    fs::create_directories(dir);
    const fs::path p = dir / name;
    fs::remove(p);
    return p;
}

// A file that cannot be opened gives an empty vector rather than an error, because both stream
// iterators then compare equal at once. Callers therefore assert the size before they index into
// the bytes.
std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Uses the default camera and no progress callback, so the frame number, the size and the real
// colour switch alone decide the result.
frame_buffers render(int frame, int w = 160, int h = 120, bool real = true) {
    frame_buffers out;
    render_frame(camera_setup{}, frame, w, h, real, out, nullptr);
    return out;
}

// The empty case is answered before memcmp, since data() of an empty vector may be null. The byte
// count takes a pixel_rgba as 4 bytes.
bool same_pixels(const std::vector<pixel_rgba>& a, const std::vector<pixel_rgba>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

// Output of a shell command (native only); empty when it cannot run.
std::string run(const std::string& command) {
#if defined(_WIN32)
    (void)command;
    return {};
#else
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        // Appends by count and not as a C string, so zero bytes survive; the movie test reads raw
        // pixels through here. The trimming below suits text output. It leaves a raw RGBA frame
        // whole as long as its last byte, the alpha of the last pixel, is neither 10 nor 13.
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
#endif
}

// The shell answers with a non-zero status when the program is not found, so this is false then
// too. The movie test takes true to mean that ffmpeg can be run as well.
bool have_ffprobe() {
#if defined(_WIN32)
    return false;
#else
    return std::system("ffprobe -version >/dev/null 2>&1") == 0;
#endif
}

// Gives one line such as "qtrle,120,90,12/1,5": codec, width, height, rate, frames. ffprobe prints
// the fields in its own order, not in the order asked for. With -count_frames the last number
// comes from decoding the stream, not from what the container claims. The path stands in single
// quotes, so it must not contain one.
std::string probe(const fs::path& p) {
    return run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
               "stream=codec_name,nb_read_frames,r_frame_rate,width,height -of csv=p=0 '" + p.string() + "'");
}

} // namespace

TEST(PixelsRenderer, SameArgumentsGiveTheSameBytesAndFramesMove) {
    const frame_buffers a = render(5), b = render(5), c = render(6);
    ASSERT_EQ(a.pixels.size(), 160u * 120u);
    EXPECT_TRUE(same_pixels(a.pixels, b.pixels));
    // Compares bits rather than values, which is stricter than ==: 0 and -0 would count as
    // different.
    EXPECT_EQ(0, std::memcmp(a.z.data(), b.z.data(), a.z.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.real_color.data(), b.real_color.data(), a.real_color.size() * sizeof(real_color_value)));
    EXPECT_FALSE(same_pixels(a.pixels, c.pixels)) << "the scene is animated";
    EXPECT_TRUE(same_pixels(render(5).pixels, render(5 + 48).pixels)) << "the animation repeats every 48 frames";
}

TEST(PixelsRenderer, AlphaZAndRealColourDescribeTheScene) {
    const frame_buffers f = render(0, 320, 240, true);
    ASSERT_TRUE(f.has_real_color);
    ASSERT_EQ(f.real_color.size(), f.pixels.size());
    size_t hits = 0, background = 0;
    float brightest = 0;
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        // Alpha splits the pixels in two: 255 where a ray hit something, with a Z between 0.5 and
        // 40, and 0 for background, with a Z of at least 1e9. Any alpha between them ends the
        // test.
        if (f.pixels[i].a == 255) {
            ++hits;
            EXPECT_GT(f.z[i], 0.5f);
            EXPECT_LT(f.z[i], 40.0f);
            brightest = std::max({brightest, f.real_color[i].r, f.real_color[i].g, f.real_color[i].b});
        } else {
            ASSERT_EQ(f.pixels[i].a, 0);
            EXPECT_GE(f.z[i], 1e9f);
            ++background;
        }
    }
    EXPECT_GT(hits, f.pixels.size() / 4);
    EXPECT_GT(background, 0u) << "the sky above the ground";
    EXPECT_GT(brightest, 1.0f) << "highlights exceed 1 in real colour";
    // The top row is sky, the bottom centre is ground near the camera; nearer things have smaller Z.
    EXPECT_EQ(f.pixels[0].a, 0);
    // Rows are stored top first, so a pixel's index is y * width + x. Row 239 is the bottom one of
    // 240, and both samples lie in the centre column 160: 239 * 320 + 160 = 76640.
    const size_t bottom = size_t(239) * 320 + 160, middle = size_t(140) * 320 + 160;
    EXPECT_EQ(f.pixels[bottom].a, 255);
    EXPECT_LT(f.z[bottom], f.z[middle]);

    // Asking for real colour may add a buffer but must not alter the 8-bit pixels.
    const frame_buffers plain = render(0, 320, 240, false);
    EXPECT_FALSE(plain.has_real_color);
    EXPECT_TRUE(plain.real_color.empty());
    EXPECT_TRUE(same_pixels(plain.pixels, f.pixels));
}

TEST(PixelsRenderer, ProgressAndBadSizes) {
    std::vector<float> reports;
    frame_buffers out;
    render_frame(camera_setup{}, 1, 64, 48, false, out, [&](float p) { reports.push_back(p); });
    ASSERT_GE(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_FLOAT_EQ(reports.back(), 1.0f);
    // The buffers still hold the 64 by 48 image from above, so a refused size has to clear them
    // and not just return early. Only the first pair spells out its type; the list's element type
    // is deduced from it.
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {100000, 10}}) {
        render_frame(camera_setup{}, 1, w, h, true, out, nullptr);
        EXPECT_EQ(out.width, 0);
        EXPECT_TRUE(out.pixels.empty());
    }
}

// Antialiasing smooths the colours only: Z and alpha stay those of the pixel's centre ray.
TEST(PixelsRenderer, AntialiasingChangesColoursNotDepth) {
    frame_buffers plain, smooth;
    // The last argument sets the antialiasing: 1 here for the plain image, 3 for the smoothed one.
    render_frame(camera_setup{}, 3, 64, 48, true, plain, nullptr, 1);
    render_frame(camera_setup{}, 3, 64, 48, true, smooth, nullptr, 3);
    EXPECT_EQ(plain.z, smooth.z);
    size_t colour_changes = 0;
    for (size_t i = 0; i < plain.pixels.size(); ++i) {
        EXPECT_EQ(plain.pixels[i].a, smooth.pixels[i].a);
        const pixel_rgba& p = plain.pixels[i];
        const pixel_rgba& q = smooth.pixels[i];
        if (p.r != q.r || p.g != q.g || p.b != q.b) ++colour_changes;
    }
    EXPECT_GT(colour_changes, 0u);
    // A second smoothed render must give the same bytes, so the extra samples may not depend on
    // state that changes between calls.
    frame_buffers again;
    render_frame(camera_setup{}, 3, 64, 48, true, again, nullptr, 3);
    EXPECT_EQ(std::memcmp(again.pixels.data(), smooth.pixels.data(), smooth.pixels.size() * sizeof(pixel_rgba)), 0);
}

TEST(PixelsRenderer, CameraMatrixMapsWorldToCamera) {
    camera_setup cam;
    float m[16];
    camera_matrix(cam, m);
    // The matrix is row-major and multiplies a column vector, with the translation in each row's
    // fourth element. Row 2, for example, uses m[8], m[9] and m[10] for x, y and z, and adds
    // m[11].
    auto apply = [&](vec3 p, int row) { return m[row * 4] * p.x + m[row * 4 + 1] * p.y + m[row * 4 + 2] * p.z + m[row * 4 + 3]; };
    // The camera's own position goes to the origin; the target lies straight ahead (-Z).
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(apply(cam.position, r), 0.0f, 1e-5f);
    EXPECT_NEAR(apply(cam.target, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(apply(cam.target, 1), 0.0f, 1e-5f);
    EXPECT_LT(apply(cam.target, 2), 0.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    // The view direction is vertical here. A camera basis built with a cross product against a
    // vertical up vector would have length zero, and normalising it would fill the matrix with
    // NaN.
    camera_setup straight_down{{0, 5, 0}, {0, 0, 0}, 45};
    camera_matrix(straight_down, m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
}

TEST(PixelsImageFiles, BmpRoundTripKeepsEveryByte) {
    const frame_buffers f = render(2, 37, 23, false); // odd sizes
    const fs::path p = scratch("round.bmp");
    ASSERT_TRUE(write_bmp32(p.string(), f.width, f.height, f.pixels.data()));
    const std::vector<uint8_t> bytes = file_bytes(p);
    // 14 bytes of file header and 40 of info header make 54. Rows of 4-byte pixels need no padding
    // even at an odd width, so the file has 54 + 37 * 23 * 4 = 3458 bytes.
    ASSERT_EQ(bytes.size(), 54u + 37u * 23u * 4u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[28], 32); // bits per pixel
    // Bottom-up BGRA: the file's first pixel is the image's bottom-left one.
    const pixel_rgba& bottom_left = f.pixels[size_t(22) * 37];
    EXPECT_EQ(bytes[54], bottom_left.b);
    EXPECT_EQ(bytes[56], bottom_left.r);
    EXPECT_EQ(bytes[57], bottom_left.a);
    int w = 0, h = 0;
    std::vector<pixel_rgba> back;
    ASSERT_TRUE(read_bmp32(p.string(), w, h, back));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_TRUE(same_pixels(back, f.pixels));
}

TEST(PixelsImageFiles, BmpReaderRejectsDamagedFiles) {
    const frame_buffers f = render(0, 8, 4, false);
    const fs::path good = scratch("good.bmp");
    ASSERT_TRUE(write_bmp32(good.string(), 8, 4, f.pixels.data()));
    const std::vector<uint8_t> original = file_bytes(good);
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    // Each case is a plain function pointer, so its lambda cannot capture put32 and gets it as an
    // argument instead.
    struct damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, decltype(put32)&);
    };
    // Offsets are those of the BMP headers: 10 is the pixel offset, 18 the width, 22 the height,
    // 28 the bits per pixel and 30 the compression. Width and height are signed, so 0xFFFFFFF0
    // reads as -16, and 0x80000000 is the one height whose negation does not fit an int.
    const damage cases[] = {
        {"truncated pixels", [](std::vector<uint8_t>& b, decltype(put32)&) { b.resize(b.size() - 5); }},
        {"header only", [](std::vector<uint8_t>& b, decltype(put32)&) { b.resize(30); }},
        {"not BM", [](std::vector<uint8_t>& b, decltype(put32)&) { b[0] = 'X'; }},
        {"zero width", [](std::vector<uint8_t>& b, decltype(put32)& p) { p(b, 18, 0); }},
        {"negative width", [](std::vector<uint8_t>& b, decltype(put32)& p) { p(b, 18, 0xFFFFFFF0u); }},
        {"huge height", [](std::vector<uint8_t>& b, decltype(put32)& p) { p(b, 22, 0x7FFFFFFFu); }},
        {"most negative height", [](std::vector<uint8_t>& b, decltype(put32)& p) { p(b, 22, 0x80000000u); }},
        {"pixel offset past the end", [](std::vector<uint8_t>& b, decltype(put32)& p) { p(b, 10, 0xFFFFFFF0u); }},
        {"8 bits", [](std::vector<uint8_t>& b, decltype(put32)&) { b[28] = 8; }},
        {"RLE compression", [](std::vector<uint8_t>& b, decltype(put32)& p) { p(b, 30, 1); }},
    };
    for (const damage& d : cases) {
        std::vector<uint8_t> bytes = original;
        d.apply(bytes, put32);
        const fs::path p = scratch("damaged.bmp");
        write_bytes(p, bytes);
        // Values no reader would produce: a refused file must leave the caller's width and pixels
        // as they were, not half filled.
        int w = -7, h = -7;
        std::vector<pixel_rgba> px(3);
        EXPECT_FALSE(read_bmp32(p.string(), w, h, px)) << d.what;
        EXPECT_EQ(w, -7) << d.what;
        EXPECT_EQ(px.size(), 3u) << d.what;
    }
    int w, h;
    std::vector<pixel_rgba> px;
    EXPECT_FALSE(read_bmp32(scratch("missing.bmp").string(), w, h, px));
    EXPECT_FALSE(write_bmp32((fs::temp_directory_path() / "no-such-dir" / "x.bmp").string(), 8, 4, f.pixels.data()));
    EXPECT_FALSE(write_bmp32(scratch("bad.bmp").string(), 0, 4, f.pixels.data()));
}

TEST(PixelsImageFiles, BmpReaderTakesTopDown24BitFiles) {
    // 2x2, 24 bits, top-down (negative height), rows padded to 8 bytes.
    std::vector<uint8_t> b(54 + 16, 0);
    b[0] = 'B';
    b[1] = 'M';
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    // Stored as 0xFFFFFFFE; the negative height says that the first row in the file is the top
    // one.
    put32(22, uint32_t(-2));
    b[26] = 1;
    b[28] = 24;
    // Pixels are B, G, R, and each 6-byte row ends in two padding bytes. Pixel 0 is 1, 2, 3, so
    // red is 3; read bottom-up it would be 9. Pixel 3 is 10, 11, 12, so red is 12; without
    // skipping the padding it would be 10. Alpha is not in the file and comes back as 255.
    const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::memcpy(b.data() + 54, rows, 16);
    const fs::path p = scratch("topdown.bmp");
    write_bytes(p, b);
    int w = 0, h = 0;
    std::vector<pixel_rgba> px;
    ASSERT_TRUE(read_bmp32(p.string(), w, h, px));
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[0].r, 3);
    EXPECT_EQ(px[0].b, 1);
    EXPECT_EQ(px[0].a, 255);
    EXPECT_EQ(px[3].r, 12);
}

TEST(PixelsImageFiles, PngHasValidChunksAndChecksums) {
    // With a filter byte per row the data is 250 * (300 * 4 + 1) = 300250 bytes. A stored block
    // holds at most 65535, so at least five are needed and the loop over blocks is really
    // exercised.
    const int w = 300, h = 250; // more than one stored block
    const frame_buffers f = render(4, w, h, false);
    const fs::path p = scratch("frame.png");
    ASSERT_TRUE(write_png(p.string(), w, h, f.pixels.data()));
    const std::vector<uint8_t> b = file_bytes(p);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(b.size(), 8u);
    ASSERT_EQ(0, std::memcmp(b.data(), signature, 8));
    auto be32 = [&](size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
    auto crc = [](const uint8_t* d, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= d[i];
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    std::vector<std::string> types;
    std::vector<uint8_t> idat;
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. The checksum
    // covers type and data but not the length, hence len + 4 bytes from at + 4.
    while (at + 12 <= b.size()) {
        const uint32_t len = be32(at);
        ASSERT_LE(at + 12 + len, b.size());
        types.emplace_back(reinterpret_cast<const char*>(&b[at + 4]), 4);
        EXPECT_EQ(crc(&b[at + 4], len + 4), be32(at + 8 + len)) << types.back();
        if (types.back() == "IHDR") {
            EXPECT_EQ(be32(at + 8), uint32_t(w));
            EXPECT_EQ(be32(at + 12), uint32_t(h));
            EXPECT_EQ(b[at + 16], 8);
            EXPECT_EQ(b[at + 17], 6);
        }
        if (types.back() == "IDAT") idat.insert(idat.end(), b.begin() + std::ptrdiff_t(at + 8), b.begin() + std::ptrdiff_t(at + 8 + len));
        at += 12 + len;
    }
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Inflate the stored blocks and compare with the pixels; check Adler-32.
    ASSERT_GE(idat.size(), 6u);
    // The two zlib header bytes, read as a big-endian number, must be a multiple of 31. The blocks
    // start after them, at 2.
    EXPECT_EQ((idat[0] * 256 + idat[1]) % 31, 0);
    std::vector<uint8_t> raw;
    size_t pos = 2;
    bool last = false;
    while (!last) {
        ASSERT_LT(pos + 5, idat.size());
        // Bit 0 marks the last block, and bits 1 and 2 give the type, 0 for stored. The length
        // follows in little-endian order, then its complement. Stored data begins on a byte
        // boundary, so each block header is exactly 5 bytes.
        last = idat[pos] & 1;
        ASSERT_EQ(idat[pos] & 6, 0) << "stored block";
        const unsigned len = idat[pos + 1] | idat[pos + 2] << 8;
        const unsigned nlen = idat[pos + 3] | idat[pos + 4] << 8;
        ASSERT_EQ(len ^ 0xFFFF, nlen);
        raw.insert(raw.end(), idat.begin() + std::ptrdiff_t(pos + 5), idat.begin() + std::ptrdiff_t(pos + 5 + len));
        pos += 5 + len;
    }
    ASSERT_EQ(raw.size(), size_t(h) * (size_t(w) * 4 + 1));
    // Adler-32 keeps two sums modulo 65521, starting at 1 and 0. It is taken over the unpacked
    // bytes, filter bytes included, and stored big-endian right after the last block with the
    // second sum in the high half.
    uint32_t a = 1, s = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        s = (s + a) % 65521;
    }
    EXPECT_EQ(uint32_t(idat[pos]) << 24 | uint32_t(idat[pos + 1]) << 16 | uint32_t(idat[pos + 2]) << 8 | idat[pos + 3], s << 16 | a);
    for (int y = 0; y < h; ++y) {
        // Filter type 0 leaves a row unchanged, which is why its bytes can be compared with the
        // pixels directly.
        ASSERT_EQ(raw[size_t(y) * (w * 4 + 1)], 0);
        ASSERT_EQ(0, std::memcmp(&raw[size_t(y) * (w * 4 + 1) + 1], &f.pixels[size_t(y) * w], size_t(w) * 4)) << y;
    }
}

namespace {

// One movie to write and what ffprobe should say of it. The codec counts only when own_writer is
// false, since the host's own writers are opened without one. Without lossless the decoded pixels
// are not compared.
struct movie_case {
    const char* file;
    uint32_t codec;
    bool own_writer; // the host's own writer (the Windows one), tested here too
    const char* codec_name;
    bool lossless;
};

// Writes frames 0 to 4 and appends each to frames, so that the caller can compare decoded pixels
// with what went in. The result is true only if opening, every frame and the closing succeed; an
// opening that fails also reports its error text.
bool write_movie(const movie_case& c, const fs::path& p, int w, int h, int rate, std::vector<frame_buffers>& frames) {
    std::string error;
    std::unique_ptr<movie_writer> m;
    if (!c.own_writer) m = movie_writer::open(p.string(), c.codec, w, h, rate, error);
    else if (movie_extension(p.string()) == ".avi") m = open_raw_avi_writer(p.string(), w, h, rate, error);
    else m = open_raw_mov_writer(p.string(), w, h, rate, error);
    if (!m) {
        ADD_FAILURE() << error;
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        frames.push_back(render(i, w, h, false));
        if (!m->add_frame(frames.back().pixels.data())) return false;
    }
    return m->close();
}

} // namespace

TEST(PixelsMovies, FiveFramesReadBackWithRateSizeAndPixels) {
    const movie_case cases[] = {
#if !defined(_WIN32)
        {"anim.mov", 0x726C6520, false, "qtrle", true},
        {"anim.avi", 0x726C6520, false, "ffv1", true},
        {"other.mov", 0, false, "png", true},
#else
        {"anim.mov", 0x726C6520, false, "rawvideo", true},
        {"anim.avi", 0x726C6520, false, "rawvideo", true},
#endif
        {"own.avi", 0, true, "rawvideo", true},
        {"own.mov", 0, true, "rawvideo", true},
    };
    const int w = 120, h = 90, rate = 12;
    for (const movie_case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path p = scratch(c.file);
        std::vector<frame_buffers> frames;
        ASSERT_TRUE(write_movie(c, p, w, h, rate, frames));
        ASSERT_GT(fs::file_size(p), 1000u);
        // Without ffprobe the case still proves that the movie is written and closed and is larger
        // than 1000 bytes; only the checks by decoding are skipped.
        if (!have_ffprobe()) continue;
        EXPECT_EQ(probe(p), std::string(c.codec_name) + ",120,90,12/1,5");
        if (!c.lossless) continue;
        // Frame 3 decoded back is the frame given (geometry pixels; alpha as written).
        const std::string raw = run("ffmpeg -v error -i '" + p.string() +
                                    "' -vf 'select=eq(n\\,3)' -frames:v 1 -f rawvideo -pix_fmt rgba -");
        // 120 * 90 * 4 = 43200 bytes. A failed decode gives too few, and stopping here keeps
        // memcmp from reading past the end of the output.
        ASSERT_EQ(raw.size(), size_t(w) * h * 4);
        EXPECT_EQ(0, std::memcmp(raw.data(), frames[3].pixels.data(), raw.size()));
    }
}

TEST(PixelsMovies, BadArgumentsGiveAnErrorText) {
    struct bad {
        std::string path;
        int w, h, rate;
    };
    const bad cases[] = {
        {scratch("a.mov").string(), 0, 10, 30},
        {scratch("a.mov").string(), 10, 10, 0},
        {scratch("a.mov").string(), 10, -5, 30},
        {(fs::temp_directory_path() / "no-such-dir" / "a.mov").string(), 10, 10, 30},
        {"", 10, 10, 30},
    };
    for (const bad& c : cases) {
        std::string error;
        // A refused movie must give both signs, a null writer and a non-empty text, because
        // write_movie above reports that text as the cause.
        EXPECT_EQ(movie_writer::open(c.path, 0x726C6520, c.w, c.h, c.rate, error), nullptr) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
    }
    std::string error;
    auto m = movie_writer::open(scratch("null.mov").string(), 0x726C6520, 8, 8, 30, error);
    ASSERT_TRUE(m) << error;
    // A null frame is refused by a writer that opened properly, so the failure comes from the
    // frame and not from the arguments.
    EXPECT_FALSE(m->add_frame(nullptr));
}
