/*
 * Writes and reads one frame as an OpenEXR file, the comparison side of the keep-and-load
 * benchmark. Both directions describe the caller's arrays through the same frame_buffer, so
 * channel names, types and strides agree. Writing follows the plain files' durable and renamed
 * switches.
 */
#include "openexr_files.h"
#ifdef TOLVEX_BENCH_OPENEXR
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "measure.h"
#include "plain_files.h"

namespace bench {

int exr_use_all_threads() {
    // hardware_concurrency may answer 0 when the count is unknown; one thread is then used.
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Imf::setGlobalThreadCount(threads);
    return threads;
}

namespace {
// The frame's channels in memory: the packed pixel, Z and the three real-colour values.
Imf::FrameBuffer frame_buffer(int w, const pixel_rgba* pixels, const float* z, const real_color_value* real) {
    // A slice finds a value at base + x * 4 + y * 4 * w, or with 12 for the interleaved colours:
    // at width 1920 a colour row spans 23040 bytes. The casts drop const because Slice takes
    // char*; exr_read fills its arrays through them.
    Imf::FrameBuffer fb;
    fb.insert("rgba", Imf::Slice(Imf::UINT, (char*)pixels, 4, 4 * static_cast<size_t>(w)));
    fb.insert("Z", Imf::Slice(Imf::FLOAT, (char*)z, 4, 4 * static_cast<size_t>(w)));
    fb.insert("real.R", Imf::Slice(Imf::FLOAT, (char*)&real[0].r, 12, 12 * static_cast<size_t>(w)));
    fb.insert("real.G", Imf::Slice(Imf::FLOAT, (char*)&real[0].g, 12, 12 * static_cast<size_t>(w)));
    fb.insert("real.B", Imf::Slice(Imf::FLOAT, (char*)&real[0].b, 12, 12 * static_cast<size_t>(w)));
    return fb;
}
} // namespace

void exr_write(const std::string& folder, const std::string& name, Imf::Compression compression, int w, int h,
               const pixel_rgba* pixels, const float* z, const real_color_value* real) {
    const std::string path = folder + name, temporary = durable || renamed ? path + ".floor.tmp" : path;
    Imf::Header header(w, h);
    header.compression() = compression;
    header.channels().insert("rgba", Imf::Channel(Imf::UINT));
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    header.channels().insert("real.R", Imf::Channel(Imf::FLOAT));
    header.channels().insert("real.G", Imf::Channel(Imf::FLOAT));
    header.channels().insert("real.B", Imf::Channel(Imf::FLOAT));
    const Imf::FrameBuffer fb = frame_buffer(w, pixels, z, real);
    {
        // The file is finished when this scope ends, which must come before the flush and rename
        // below.
        Imf::OutputFile file(temporary.c_str(), header);
        file.setFrameBuffer(fb);
        file.writePixels(h);
    }
    if (durable) {
        // Mode r+b opens for writing without truncating what was just written.
        std::FILE* written = std::fopen(temporary.c_str(), "r+b");
        if (!written) fail("cannot open " + temporary);
        const bool flushed = plain_flush(written);
        // fclose stands first so that the handle is closed even after a failed flush.
        if (std::fclose(written) != 0 || !flushed) fail("cannot flush " + temporary);
    }
    if (temporary != path && !plain_rename(temporary, path)) fail("cannot rename " + temporary);
    sync_folder(folder);
}

void exr_read(const std::string& path, int w, int h, pixel_rgba* pixels, float* z, real_color_value* real) {
    Imf::InputFile file(path.c_str());
    Imath::Box2i dw = file.header().dataWindow();
    // The data window's bounds are inclusive: 0 to 1919 is a width of 1920. A mismatch must stop
    // here, before readPixels writes past the caller's arrays.
    if (dw.max.x - dw.min.x + 1 != w || dw.max.y - dw.min.y + 1 != h) fail("EXR size differs: " + path);
    file.setFrameBuffer(frame_buffer(w, pixels, z, real));
    file.readPixels(dw.min.y, dw.max.y);
}

} // namespace bench
#endif
