// Linux: movies through FFmpeg's libraries.
//   ".mov" with codec 0x726C6520 -> QuickTime Animation (qtrle, argb, tag 'rle ');
//   ".mov" with another codec    -> PNG frames (rgba);
//   ".avi" and ".mkv"            -> FFV1 (bgra, lossless);
//   any other file type          -> an error.
#if !defined(_WIN32)
#include "core/movie_writer.h"
#include "core/movie_writer_own.h"
#include "tolvex/platform/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace reference_host {
namespace {

// Turns an FFmpeg error code into text. The buffer starts zeroed, so the result is terminated
// whatever av_strerror does with the code.
std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One start(), then add_frame() per picture, then close(). add_frame() relies on the frame, packet
// and scaler that only a successful start() leaves behind, which is why movie_writer::open hands
// out no writer whose start() failed.
class ffmpeg_writer final : public movie_writer {
public:
    // A writer dropped without close() still gets its flush and trailer here, but the result is
    // lost, so callers who care must call close() themselves.
    ~ffmpeg_writer() override { close(); }

    // Builds the chain container, encoder, stream, file, header, frame and scaler in that order,
    // as each step needs the ones before it. The file is made only after the encoder has opened,
    // so an unavailable codec leaves no file behind.
    bool start(const std::string& path, uint32_t codec, int width, int height, int frame_rate, std::string& error) {
        width_ = width;
        height_ = height;
        const std::string ext = movie_extension(path);
        AVCodecID codec_id;
        AVPixelFormat pixel_format;
        const char* format_name;
        if (ext == ".mov") {
            format_name = "mov";
            // The codec value matters for .mov only; the other file types ignore it.
            if (codec == codec_quicktime_animation) {
                codec_id = AV_CODEC_ID_QTRLE;
                pixel_format = AV_PIX_FMT_ARGB;
            } else {
                codec_id = AV_CODEC_ID_PNG;
                pixel_format = AV_PIX_FMT_RGBA;
            }
        } else if (ext == ".avi" || ext == ".mkv") {
            format_name = ext == ".avi" ? "avi" : "matroska";
            codec_id = AV_CODEC_ID_FFV1;
            pixel_format = AV_PIX_FMT_BGRA;
        } else {
            error = "movie file type not supported (use .mov or .avi): " + path;
            return false;
        }
        int rc = avformat_alloc_output_context2(&format_, nullptr, format_name, path.c_str());
        if (rc < 0 || !format_) return fail(error, "cannot make the movie container", rc);
        const AVCodec* encoder = avcodec_find_encoder(codec_id);
        if (!encoder) return fail(error, "the movie codec is not available", 0);
        codec_ = avcodec_alloc_context3(encoder);
        if (!codec_) return fail(error, "out of memory", 0);
        codec_->width = width;
        codec_->height = height;
        // One tick is one frame, so pts is simply the frame number: at 25 frames per second, pts
        // 50 is shown at 2 s.
        codec_->time_base = AVRational{1, frame_rate};
        codec_->framerate = AVRational{frame_rate, 1};
        codec_->pix_fmt = pixel_format;
        // Asks the encoder for key frames only, so that a frame can be decoded without its
        // neighbours.
        codec_->gop_size = 1;
        // Containers with this flag keep the codec setup in their own header. The encoder must
        // know before avcodec_open2, because that call produces the setup data.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(codec_, encoder, nullptr);
        if (rc < 0) return fail(error, "cannot open the movie codec", rc);
        stream_ = avformat_new_stream(format_, nullptr);
        if (!stream_) return fail(error, "out of memory", 0);
        // Only a wish: avformat_write_header may choose another time base, and drain() converts
        // for that.
        stream_->time_base = codec_->time_base;
        stream_->avg_frame_rate = stream_->r_frame_rate = AVRational{frame_rate, 1};
        // Copied after avcodec_open2, so the stream also receives the setup data the encoder made
        // while opening.
        rc = avcodec_parameters_from_context(stream_->codecpar, codec_);
        if (rc < 0) return fail(error, "cannot set the movie stream", rc);
        // The file is made here exclusively (never through a link, never over another file);
        // FFmpeg then writes the empty file.
        FILE* made = tolvex::platform::open_file(path.c_str(), "wbx");
        if (!made || !tolvex::platform::close_file(made, false)) return fail(error, "cannot create the movie file " + path, 0);
        rc = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return fail(error, "cannot create the movie file " + path, rc);
        rc = avformat_write_header(format_, nullptr);
        if (rc < 0) return fail(error, "cannot write the movie header", rc);
        // From here on the file needs a trailer, and av_write_trailer is allowed; close() tests
        // this flag for both.
        header_written_ = true;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) return fail(error, "out of memory", 0);
        frame_->format = pixel_format;
        frame_->width = width;
        frame_->height = height;
        // Needs format, width and height set first. Alignment 0 lets FFmpeg choose, so a row in
        // the frame may be longer than width * 4 bytes.
        rc = av_frame_get_buffer(frame_, 0);
        if (rc < 0) return fail(error, "out of memory", rc);
        // Source and target sizes are equal, so only the order of the channels changes and the
        // point filter is enough.
        scaler_ = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, pixel_format, SWS_POINT, nullptr,
                                 nullptr, nullptr);
        if (!scaler_) return fail(error, "cannot convert pixels for the movie", 0);
        return true;
    }

    bool add_frame(const pixel_rgba* pixels) override {
        if (!pixels || failed_ || closed_) return false;
        // The encoder may still hold a reference to the buffer of the previous frame. Without this
        // call the new pixels could overwrite a picture that is not encoded yet.
        if (av_frame_make_writable(frame_) < 0) return failed();
        const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(pixels), nullptr, nullptr, nullptr};
        // The caller's rows are tightly packed, whereas the target uses the frame's own linesize.
        const int source_stride[4] = {width_ * 4, 0, 0, 0};
        sws_scale(scaler_, source, source_stride, 0, height_, frame_->data, frame_->linesize);
        frame_->pts = next_pts_++;
        if (avcodec_send_frame(codec_, frame_) < 0) return failed();
        // Taking out every ready packet after each frame keeps the encoder free to accept the next
        // one.
        return drain();
    }

    // Flushes the encoder, writes the trailer and frees everything. Later calls return the first
    // result again and touch nothing.
    bool close() override {
        if (closed_) return close_result_;
        closed_ = true;
        bool ok = !failed_ && header_written_;
        // A null frame tells the encoder that no more input comes; drain() then runs until
        // AVERROR_EOF.
        if (ok) ok = avcodec_send_frame(codec_, nullptr) >= 0 && drain();
        // The trailer call stands before "&& ok" so that it also runs after an earlier failure.
        if (header_written_) ok = av_write_trailer(format_) >= 0 && ok;
        release();
        close_result_ = ok;
        return ok;
    }

    // Works on a half-built writer, since the FFmpeg free functions used here accept null. The
    // stream belongs to format_ and goes with it; pb must be closed first, because freeing the
    // context does not close the file.
    void release() {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_) {
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
            format_ = nullptr;
        }
    }

private:
    // Ends a failed start(). Setting closed_ makes the destructor's close() return at once, so no
    // trailer is tried on freed objects. A code of 0 means there is no FFmpeg text to add.
    bool fail(std::string& error, const std::string& what, int code) {
        error = what;
        if (code < 0) error += ": " + av_error_text(code);
        failed_ = true;
        closed_ = true;
        release();
        return false;
    }
    // Marks the movie as broken for good: add_frame() refuses further frames and close() reports
    // false.
    bool failed() {
        failed_ = true;
        return false;
    }
    // Moves finished packets from the encoder to the file. AVERROR(EAGAIN) means the encoder wants
    // more input and AVERROR_EOF that the flush is complete; both are normal ends.
    bool drain() {
        for (;;) {
            const int rc = avcodec_receive_packet(codec_, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return failed();
            // Converts from frame ticks to the stream's time base: with 1/25 and 1/12800, pts 3
            // becomes 1536.
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            const int wrc = av_interleaved_write_frame(format_, packet_);
            av_packet_unref(packet_);
            if (wrc < 0) return failed();
        }
    }

    int width_ = 0, height_ = 0;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    // Rises by one per frame sent, which keeps the time stamps strictly increasing.
    int64_t next_pts_ = 0;
    bool header_written_ = false, failed_ = false, closed_ = false, close_result_ = false;
};

} // namespace

// A writer that fails in start() is destroyed on return, and the caller sees only nullptr and the
// error text.
std::unique_ptr<movie_writer> movie_writer::open(const std::string& path, uint32_t codec, int width, int height,
                                                 int frame_rate, std::string& error) {
    if (!check_movie_arguments(path, width, height, frame_rate, error)) return nullptr;
    auto writer = std::make_unique<ffmpeg_writer>();
    if (!writer->start(path, codec, width, height, frame_rate, error)) return nullptr;
    return writer;
}

} // namespace reference_host
#endif
