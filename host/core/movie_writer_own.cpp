// Uncompressed AVI and QuickTime writers (see movie_writer_own.h).
#include "core/movie_writer_own.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tolvex/platform/platform.h"

namespace reference_host {
namespace {

// Keeps the frame size within 32 bits: 16384 * 16384 * 4 is 1073741824, while a side of 32768
// would give 2^32 and wrap to 0. It also fits the 16-bit size fields and the 16.16 track size of
// the headers.
constexpr int max_side = 16384;
constexpr int max_frame_rate = 1000;
// 2^31 - 1, the largest offset that a 32-bit long can pass to fseek; the 32-bit size and offset
// fields of both formats hold it too.
constexpr uint64_t max_file_bytes = 0x7FFFFFFFull;

// The put functions append to the buffer. Those without a suffix write the low byte first, for
// AVI: put32 of 0x12345678 gives 78 56 34 12. Higher bits of a put16 value are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// The _be functions write the high byte first, for QuickTime: put32_be of 0x12345678 gives 12 34
// 56 78.
void put16_be(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put32_be(std::vector<uint8_t>& out, uint32_t v) {
    put16_be(out, v >> 16);
    put16_be(out, v & 0xFFFF);
}
// Copies exactly four characters without the terminator, so cc must have at least four; short
// codes are padded with spaces, as in "qt  ".
void put_fourcc(std::vector<uint8_t>& out, const char* cc) { out.insert(out.end(), cc, cc + 4); }
// Overwrites four bytes in place; the buffer must already reach at + 4.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}
void set32_be(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

// A file written front to back, with a few fixed-size fields patched at the end.
class output_file {
public:
    // Only a fallback that releases the handle. The result of closing is lost here, so success has
    // to be learned from close().
    ~output_file() {
        if (f_) tolvex::platform::close_file(f_, false);
    }
    // Created exclusively: never through a link, never over another file.
    bool open(const std::string& path) {
        f_ = tolvex::platform::open_file(path.c_str(), "wbx");
        return f_ != nullptr;
    }
    // Counts only complete writes in size_. After a short write size_ no longer matches the file,
    // so the writers stop at the first failure.
    bool write(const void* data, size_t n) {
        if (!f_ || std::fwrite(data, 1, n, f_) != n) return false;
        size_ += n;
        return true;
    }
    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    // Overwrites bytes that were written earlier and goes back to the end, so that the next
    // write() appends again. size_ stays as it is, because the file does not grow.
    bool patch(uint64_t at, const std::vector<uint8_t>& bytes) {
        return f_ && std::fseek(f_, long(at), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size() && std::fseek(f_, 0, SEEK_END) == 0;
    }
    // Returns false when nothing is open. The handle is forgotten even when closing fails, so it
    // is never closed twice.
    bool close() {
        if (!f_) return false;
        const bool ok = tolvex::platform::close_file(f_, false);
        f_ = nullptr;
        return ok;
    }
    // The number of bytes appended so far, which is also the offset at which the next write()
    // lands.
    uint64_t size() const { return size_; }

private:
    std::FILE* f_ = nullptr;
    uint64_t size_ = 0;
};

// Shared frame bookkeeping of the two writers.
class raw_writer : public movie_writer {
public:
    // The factors are widened to uint32_t before they are multiplied, as the product is meant to
    // be unsigned. The arguments must have passed check_movie_arguments, which open_writer sees
    // to.
    raw_writer(int width, int height, int frame_rate)
        : width_(width), height_(height), frame_rate_(frame_rate),
          frame_bytes_(uint32_t(width) * uint32_t(height) * 4) {}
    // Does not call close(): by the time this runs the derived part is gone, and finish() with it.
    // Each derived class therefore closes in its own destructor.
    ~raw_writer() override = default;

    bool add_frame(const pixel_rgba* pixels) override {
        if (!pixels || failed_ || closed_) return false;
        // Leaves room for what finish() still appends: 64 bytes per frame cover the 16-byte AVI
        // index entry or the 4-byte QuickTime offset, and the constants cover the headers. With
        // 16384x16384 frames in an AVI, the first one passes, but the second would need 2147485096
        // bytes and is refused.
        if (file_.size() + frame_bytes_ + 64 + 64ull * (frames_ + 1) + 1024 > max_file_bytes) {
            failed_ = true;
            return false;
        }
        // frames_ counts only frames written in full. One failed write blocks all later frames, as
        // the file position is no longer known.
        if (!write_frame(pixels)) failed_ = true;
        else ++frames_;
        return !failed_;
    }
    // Completes the headers through finish() and closes the file. After a failed frame finish() is
    // skipped and the result is false. Further calls repeat the first result.
    bool close() override {
        if (closed_) return close_result_;
        closed_ = true;
        close_result_ = !failed_ && finish() && file_.close();
        // Closes the handle when a failure above cut the chain short; if file_.close() has already
        // run, this does nothing.
        if (!close_result_) file_.close();
        return close_result_;
    }

protected:
    // Appends one frame and records its offset; called only after the size check in add_frame().
    virtual bool write_frame(const pixel_rgba* pixels) = 0;
    // Writes the index or movie atoms and patches the sizes; called at most once, from close().
    virtual bool finish() = 0;

    output_file file_;
    int width_, height_, frame_rate_;
    uint32_t frame_bytes_;
    uint32_t frames_ = 0;
    bool failed_ = false, closed_ = false, close_result_ = false;
};

// Layout: a header of 224 bytes, one "00db" chunk per frame inside the movi list, then idx1.
// start() writes zeros where sizes and counts are not known yet and remembers those places for
// finish().
class avi_writer final : public raw_writer {
public:
    using raw_writer::raw_writer;
    // Must happen here, while finish() of this class can still be called.
    ~avi_writer() override { close(); }

    bool start(const std::string& path) {
        if (!file_.open(path)) return false;
        std::vector<uint8_t> h;
        put_fourcc(h, "RIFF");
        put32(h, 0); // patched
        put_fourcc(h, "AVI ");
        put_fourcc(h, "LIST");
        // The hdrl list: its type code, the avih chunk, and the strl list with strh and strf, each
        // chunk with 8 bytes of header. That is 4 + 64 + 124 = 192, and it must change with the
        // fields below.
        put32(h, 4 + (8 + 56) + (12 + (8 + 56) + (8 + 40)));
        put_fourcc(h, "hdrl");
        put_fourcc(h, "avih");
        put32(h, 56);
        // Rounded down: 30 frames per second give 33333. The exact rate is in the stream header,
        // as rate over scale, 30/1. The division needs a frame rate above zero, which is checked
        // before construction.
        put32(h, uint32_t(1000000 / frame_rate_)); // microseconds per frame
        put32(h, frame_bytes_ * uint32_t(frame_rate_));
        put32(h, 0);
        put32(h, 0x10); // AVIF_HASINDEX
        total_frames_at_ = h.size();
        put32(h, 0); // total frames, patched
        put32(h, 0);
        put32(h, 1); // streams
        put32(h, frame_bytes_);
        put32(h, uint32_t(width_));
        put32(h, uint32_t(height_));
        for (int i = 0; i < 4; ++i) put32(h, 0);
        put_fourcc(h, "LIST");
        // 4 + 64 + 48 = 116; with the 8 bytes of its own list header this is the 124 counted in
        // hdrl.
        put32(h, 4 + (8 + 56) + (8 + 40));
        put_fourcc(h, "strl");
        put_fourcc(h, "strh");
        put32(h, 56);
        put_fourcc(h, "vids");
        put_fourcc(h, "DIB ");
        put32(h, 0); // flags
        put32(h, 0); // priority, language
        put32(h, 0); // initial frames
        put32(h, 1); // scale
        put32(h, uint32_t(frame_rate_));
        put32(h, 0); // start
        // The length is counted in units of scale/rate, so with a scale of 1 it is the number of
        // frames.
        length_at_ = h.size();
        put32(h, 0); // length, patched
        put32(h, frame_bytes_);
        put32(h, 0xFFFFFFFFu); // quality
        put32(h, 0);           // sample size
        put16(h, 0);
        put16(h, 0);
        put16(h, uint32_t(width_));
        put16(h, uint32_t(height_));
        put_fourcc(h, "strf");
        put32(h, 40);
        put32(h, 40);
        put32(h, uint32_t(width_));
        // A positive height declares that the last row comes first, and write_frame() has to
        // follow that order.
        put32(h, uint32_t(height_)); // bottom-up
        put16(h, 1);
        put16(h, 32);
        put32(h, 0); // BI_RGB
        put32(h, frame_bytes_);
        for (int i = 0; i < 4; ++i) put32(h, 0);
        // Start of the movi list, at byte 212 with this header. Its size field is at movi_at_ + 4
        // and its type code at movi_at_ + 8.
        movi_at_ = h.size();
        put_fourcc(h, "LIST");
        put32(h, 0); // patched
        put_fourcc(h, "movi");
        return file_.write(h);
    }

protected:
    // Builds the whole chunk in memory and writes it at once. The data is a multiple of 4 bytes
    // long, so the padding byte that RIFF wants after odd chunks is never needed.
    bool write_frame(const pixel_rgba* pixels) override {
        std::vector<uint8_t> chunk;
        chunk.reserve(8 + frame_bytes_);
        put_fourcc(chunk, "00db");
        put32(chunk, frame_bytes_);
        for (int y = height_ - 1; y >= 0; --y) {
            const pixel_rgba* row = pixels + size_t(y) * size_t(width_);
            for (int x = 0; x < width_; ++x) {
                chunk.push_back(row[x].b);
                chunk.push_back(row[x].g);
                chunk.push_back(row[x].r);
                chunk.push_back(row[x].a);
            }
        }
        // Index offsets count from the "movi" code, not from the start of the file. The first
        // chunk is at byte 224 and the code at 220, so the first offset is 4. It must be taken
        // before the write moves size().
        offsets_.push_back(uint32_t(file_.size() - (movi_at_ + 8)));
        return file_.write(chunk);
    }
    // Appends idx1 and then fills in the fields that start() left at zero. The index comes first,
    // because the RIFF size includes it.
    bool finish() override {
        // Taken before the index is written, since idx1 lies outside the movi list.
        const uint64_t movi_end = file_.size();
        std::vector<uint8_t> index;
        put_fourcc(index, "idx1");
        put32(index, uint32_t(16 * offsets_.size()));
        for (uint32_t offset : offsets_) {
            put_fourcc(index, "00db");
            put32(index, 0x10); // AVIIF_KEYFRAME
            put32(index, offset);
            put32(index, frame_bytes_);
        }
        if (!file_.write(index)) return false;
        std::vector<uint8_t> v(4);
        // The RIFF size leaves out the 8 bytes of its own code and size field.
        set32(v, 0, uint32_t(file_.size() - 8));
        if (!file_.patch(4, v)) return false;
        set32(v, 0, frames_);
        if (!file_.patch(total_frames_at_, v) || !file_.patch(length_at_, v)) return false;
        // Counts from the "movi" code to the end of the last frame; an empty movie gives 4.
        set32(v, 0, uint32_t(movi_end - (movi_at_ + 8)));
        return file_.patch(movi_at_ + 4, v);
    }

private:
    size_t total_frames_at_ = 0, length_at_ = 0, movi_at_ = 0;
    std::vector<uint32_t> offsets_;
};

// Layout: a 20-byte ftyp atom, one mdat atom with all the frames, then moov. With moov last, the
// frame count and offsets are known when it is built, and only the mdat size needs a patch.
class mov_writer final : public raw_writer {
public:
    using raw_writer::raw_writer;
    ~mov_writer() override { close(); }

    bool start(const std::string& path) {
        if (!file_.open(path)) return false;
        std::vector<uint8_t> h;
        put32_be(h, 20);
        put_fourcc(h, "ftyp");
        put_fourcc(h, "qt  ");
        put32_be(h, 0x200);
        put_fourcc(h, "qt  ");
        // This field is at byte 20, right after ftyp, and finish() patches it there. Frame data
        // begins at byte 28.
        put32_be(h, 0); // mdat size, patched
        put_fourcc(h, "mdat");
        return file_.write(h);
    }

protected:
    // Puts the pixels in the order A, R, G, B, rows from top to bottom without padding, as the
    // 32-bit 'raw ' entry in finish() declares.
    bool write_frame(const pixel_rgba* pixels) override {
        std::vector<uint8_t> data(frame_bytes_);
        const size_t count = size_t(width_) * size_t(height_);
        for (size_t i = 0; i < count; ++i) {
            data[i * 4] = pixels[i].a;
            data[i * 4 + 1] = pixels[i].r;
            data[i * 4 + 2] = pixels[i].g;
            data[i * 4 + 3] = pixels[i].b;
        }
        // QuickTime chunk offsets count from the start of the file, so the first is 28, unlike the
        // relative ones of the AVI index.
        offsets_.push_back(uint32_t(file_.size()));
        return file_.write(data);
    }

    // Opens an atom with a size of 0 and returns its position for end_atom(). Atoms nest, so an
    // inner one must be ended before its parent.
    static size_t begin_atom(std::vector<uint8_t>& out, const char* type) {
        const size_t at = out.size();
        put32_be(out, 0);
        put_fourcc(out, type);
        return at;
    }
    // The size covers the atom's own 8-byte header and everything appended since begin_atom().
    static void end_atom(std::vector<uint8_t>& out, size_t at) { set32_be(out, at, uint32_t(out.size() - at)); }
    // The identity matrix. The first two columns are 16.16 fixed point and the third is 2.30, so
    // 0x10000 and 0x40000000 both stand for 1.0.
    static void put_matrix(std::vector<uint8_t>& out) {
        const uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
        for (uint32_t v : m) put32_be(out, v);
    }

    // Sets the mdat size, then builds the whole moov tree in memory and appends it in one write.
    bool finish() override {
        std::vector<uint8_t> v(4);
        // From the mdat header to the end of the file, so it must be taken before moov is
        // appended.
        set32_be(v, 0, uint32_t(file_.size() - 20));
        if (!file_.patch(20, v)) return false;

        // The time scale is the frame rate, so one unit is one frame: 50 frames at 25 per second
        // give a duration of 50 and last 2 s. The movie, track and media headers all use these
        // units.
        const uint32_t scale = uint32_t(frame_rate_), duration = frames_;
        std::vector<uint8_t> m;
        const size_t moov = begin_atom(m, "moov");
        const size_t mvhd = begin_atom(m, "mvhd");
        put32_be(m, 0); // version, flags
        put32_be(m, 0);
        put32_be(m, 0);
        put32_be(m, scale);
        put32_be(m, duration);
        put32_be(m, 0x10000); // rate 1.0
        put16_be(m, 0x100);   // volume 1.0
        for (int i = 0; i < 10; ++i) m.push_back(0);
        put_matrix(m);
        for (int i = 0; i < 6; ++i) put32_be(m, 0);
        put32_be(m, 2); // next track id
        end_atom(m, mvhd);

        const size_t trak = begin_atom(m, "trak");
        const size_t tkhd = begin_atom(m, "tkhd");
        put32_be(m, 0x3); // enabled, in movie
        put32_be(m, 0);
        put32_be(m, 0);
        put32_be(m, 1); // track id
        put32_be(m, 0);
        put32_be(m, duration);
        put32_be(m, 0);
        put32_be(m, 0);
        put16_be(m, 0); // layer
        put16_be(m, 0); // alternate group
        put16_be(m, 0); // volume
        put16_be(m, 0);
        put_matrix(m);
        // 16.16 fixed point: a width of 1920 is stored as 0x07800000.
        put32_be(m, uint32_t(width_) << 16);
        put32_be(m, uint32_t(height_) << 16);
        end_atom(m, tkhd);

        const size_t mdia = begin_atom(m, "mdia");
        const size_t mdhd = begin_atom(m, "mdhd");
        put32_be(m, 0);
        put32_be(m, 0);
        put32_be(m, 0);
        put32_be(m, scale);
        put32_be(m, duration);
        put16_be(m, 0); // language
        put16_be(m, 0); // quality
        end_atom(m, mdhd);
        put_handler(m, "mhlr", "vide");

        const size_t minf = begin_atom(m, "minf");
        const size_t vmhd = begin_atom(m, "vmhd");
        put32_be(m, 1); // flags 1
        put16_be(m, 0x40);
        put16_be(m, 0x8000);
        put16_be(m, 0x8000);
        put16_be(m, 0x8000);
        end_atom(m, vmhd);
        put_handler(m, "dhlr", "alis");
        const size_t dinf = begin_atom(m, "dinf");
        const size_t dref = begin_atom(m, "dref");
        put32_be(m, 0);
        put32_be(m, 1);
        // The size of this entry, written by hand: 4 for the size, 4 for the type and 4 for the
        // flags.
        put32_be(m, 12);
        put_fourcc(m, "alis");
        put32_be(m, 1); // self reference
        end_atom(m, dref);
        end_atom(m, dinf);

        const size_t stbl = begin_atom(m, "stbl");
        const size_t stsd = begin_atom(m, "stsd");
        put32_be(m, 0);
        put32_be(m, 1);
        // The sample description has the form of an atom, its type being the pixel format, so the
        // same helpers set its size.
        const size_t entry = begin_atom(m, "raw ");
        for (int i = 0; i < 6; ++i) m.push_back(0);
        put16_be(m, 1); // data reference index
        put16_be(m, 0); // version
        put16_be(m, 0); // revision
        put32_be(m, 0); // vendor
        put32_be(m, 0); // temporal quality
        put32_be(m, 0); // spatial quality
        put16_be(m, uint32_t(width_));
        put16_be(m, uint32_t(height_));
        put32_be(m, 72u << 16);
        put32_be(m, 72u << 16);
        put32_be(m, 0); // data size
        put16_be(m, 1); // frames per sample
        for (int i = 0; i < 32; ++i) m.push_back(0); // compressor name
        put16_be(m, 32);     // depth
        put16_be(m, 0xFFFF); // no colour table
        end_atom(m, entry);
        end_atom(m, stsd);
        // A movie without frames has empty sample tables (readers reject a chunk entry without chunks).
        const uint32_t table_entries = frames_ > 0 ? 1 : 0;
        const size_t stts = begin_atom(m, "stts");
        put32_be(m, 0);
        put32_be(m, table_entries);
        if (table_entries) {
            // One run says it all: frames_ samples, each one time unit long.
            put32_be(m, frames_);
            put32_be(m, 1);
        }
        end_atom(m, stts);
        const size_t stsc = begin_atom(m, "stsc");
        put32_be(m, 0);
        put32_be(m, table_entries);
        if (table_entries) {
            // From chunk 1 on, each chunk holds one sample with description 1. The run extends to
            // the last chunk, so one entry is enough.
            put32_be(m, 1);
            put32_be(m, 1);
            put32_be(m, 1);
        }
        end_atom(m, stsc);
        const size_t stsz = begin_atom(m, "stsz");
        put32_be(m, 0);
        // A size other than zero applies to all samples, so no table of sizes follows the count.
        put32_be(m, frame_bytes_);
        put32_be(m, frames_);
        end_atom(m, stsz);
        const size_t stco = begin_atom(m, "stco");
        put32_be(m, 0);
        // One offset per frame, matching the one sample per chunk declared in stsc.
        put32_be(m, uint32_t(offsets_.size()));
        for (uint32_t offset : offsets_) put32_be(m, offset);
        end_atom(m, stco);
        end_atom(m, stbl);
        end_atom(m, minf);
        end_atom(m, mdia);
        end_atom(m, trak);
        // The atoms are ended from the inside out, so each parent's size includes its finished
        // children.
        end_atom(m, moov);
        return file_.write(m);
    }

private:
    // Used twice: for the media handler of the video track and for the data handler that goes with
    // the "alis" reference.
    static void put_handler(std::vector<uint8_t>& m, const char* type, const char* subtype) {
        const size_t at = begin_atom(m, "hdlr");
        put32_be(m, 0);
        put_fourcc(m, type);
        put_fourcc(m, subtype);
        put32_be(m, 0);
        put32_be(m, 0);
        put32_be(m, 0);
        m.push_back(0); // empty name
        end_atom(m, at);
    }

    std::vector<uint32_t> offsets_;
};

// Checks before it constructs, because the constructor and start() compute with the sizes and
// divide by the frame rate. When start() fails, the writer's destructor closes what was opened.
template <class Writer>
std::unique_ptr<movie_writer> open_writer(const std::string& path, int width, int height, int frame_rate,
                                          std::string& error) {
    if (!check_movie_arguments(path, width, height, frame_rate, error)) return nullptr;
    auto writer = std::make_unique<Writer>(width, height, frame_rate);
    if (!writer->start(path)) {
        error = "cannot create the movie file " + path;
        return nullptr;
    }
    return writer;
}

} // namespace

// error is written only on failure. The file type is not looked at here; that is left to the
// callers.
bool check_movie_arguments(const std::string& path, int width, int height, int frame_rate, std::string& error) {
    if (path.empty()) {
        error = "no movie file name";
        return false;
    }
    if (width <= 0 || height <= 0 || width > max_side || height > max_side) {
        error = "bad movie size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    if (frame_rate <= 0 || frame_rate > max_frame_rate) {
        error = "bad movie frame rate " + std::to_string(frame_rate);
        return false;
    }
    return true;
}

// "Clip.AVI" gives ".avi". A dot before the last separator belongs to a folder, so "take.1/clip"
// gives "". Both kinds of slash count as separators on every platform.
std::string movie_extension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t sep = path.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    std::string ext = path.substr(dot);
    // std::tolower needs a value in the range of unsigned char; a negative char from a non-ASCII
    // name would be undefined behaviour.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::unique_ptr<movie_writer> open_raw_avi_writer(const std::string& path, int width, int height,
                                                  int frame_rate, std::string& error) {
    return open_writer<avi_writer>(path, width, height, frame_rate, error);
}

std::unique_ptr<movie_writer> open_raw_mov_writer(const std::string& path, int width, int height,
                                                  int frame_rate, std::string& error) {
    return open_writer<mov_writer>(path, width, height, frame_rate, error);
}

} // namespace reference_host
