/*
 * Copies kept frames to effected ones with the disk flushes overlapping the next frame's reads and
 * writes. The calling thread reads a frame and writes six temporaries, then hands the open files
 * to a flusher, whose thread flushes, closes and renames them. One mutex and one condition
 * variable guard the single slot between the two threads, so at most one batch is under way behind
 * the caller. Errors on the second thread are stored as text and raised on the calling thread at
 * its next hand-over or at the finish.
 */
#include "pipelined_floor.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "measure.h"
#include "plain_files.h"

namespace bench {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// A file written under its temporary name, still open.
struct written_file {
    // Normally put_in_place releases and closes this; the closer acts only on a file that never
    // got that far.
    std::unique_ptr<std::FILE, file_closer> file;
    std::string temporary, path;
};
// One frame's six effected files, the header last.
using frame_batch = std::vector<written_file>;

// Flushes the batches handed to it, renames their files over the effected ones and flushes the
// folder, one batch at a time on a thread of its own.
class flusher {
public:
    explicit flusher(std::string folder) : folder_(std::move(folder)), thread_([this] { serve(); }) {}
    // A batch still waiting is put in place before the thread ends, but its failure is not
    // reported from here: finish has to be called first for that.
    ~flusher() {
        {
            // The flag changes under the mutex so that the thread cannot miss it between testing
            // its condition and falling asleep. The join stays outside this block, since serve
            // needs the mutex to return.
            std::lock_guard<std::mutex> hold(guard_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    flusher(const flusher&) = delete;
    flusher& operator=(const flusher&) = delete;

    // Waits until the batch before is in place, then hands this one over.
    void hand_over(frame_batch batch) {
        std::unique_lock<std::mutex> hold(guard_);
        // Both tests are needed: next_ is emptied as soon as the thread takes the batch, while
        // busy_ stays set until its files are in place.
        changed_.wait(hold, [&] { return !next_ && !busy_; });
        // A failure in frame 4's batch therefore shows when frame 5 is handed over, or in finish
        // if 4 was the last.
        if (!failure_.empty()) fail(failure_);
        next_ = std::move(batch);
        changed_.notify_all();
    }
    // Waits until every batch handed over is in place.
    void finish() {
        std::unique_lock<std::mutex> hold(guard_);
        changed_.wait(hold, [&] { return !next_ && !busy_; });
        if (!failure_.empty()) fail(failure_);
    }

private:
    void serve() {
        std::unique_lock<std::mutex> hold(guard_);
        for (;;) {
            changed_.wait(hold, [&] { return next_ || ending_; });
            // next_ is looked at before ending_ matters, so a pending batch is served even when
            // the end was asked for.
            if (!next_) return;
            frame_batch batch = std::move(*next_);
            next_.reset();
            // Set under the same lock that empties next_, so no waiter can find both clear while
            // the batch is still being written.
            busy_ = true;
            hold.unlock();
            std::string failed = put_in_place(batch);
            hold.lock();
            busy_ = false;
            // The first failure is kept; later ones do not overwrite it.
            if (failure_.empty()) failure_ = failed;
            changed_.notify_all();
        }
    }
    // Works in two passes, so no file is renamed until the whole batch is flushed and closed. A
    // failed flush returns before the first rename and leaves the effected files as they were.
    std::string put_in_place(frame_batch& batch) {
        std::string failed;
        for (written_file& f : batch) {
            const bool flushed = plain_flush(f.file.get());
            // release gives up ownership before fclose, otherwise the closer would close the file
            // a second time. The loop goes on after a failure so that the remaining files are
            // closed too.
            if (std::fclose(f.file.release()) != 0 || !flushed) failed = "cannot flush " + f.temporary;
        }
        if (!failed.empty()) return failed;
        for (written_file& f : batch)
            if (!plain_rename(f.temporary, f.path)) return "cannot rename " + f.temporary;
        if (!plain_flush_folder(folder_)) return "cannot flush " + folder_;
        return {};
    }

    std::string folder_;
    std::mutex guard_;
    std::condition_variable changed_;
    std::optional<frame_batch> next_;
    bool busy_ = false, ending_ = false;
    std::string failure_;
    std::thread thread_; // last: it starts when the rest is ready
};

std::vector<char> read_small(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot open " + path);
    std::vector<char> bytes;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + got);
    std::fclose(f);
    return bytes;
}

// The file comes back open and not flushed; some bytes may still sit in the stream's buffer until
// the flusher's turn.
written_file write_temporary(const std::string& path, const void* data, size_t size) {
    const std::string temporary = path + ".floor.tmp";
    written_file f{std::unique_ptr<std::FILE, file_closer>(std::fopen(temporary.c_str(), "wb")), temporary, path};
    if (!f.file) fail("cannot create " + temporary);
    if (std::fwrite(data, 1, size, f.file.get()) != size) fail("cannot write " + temporary);
    return f;
}

} // namespace

void pipelined_durable_pass(const pass_files& files) {
    const size_t n = files.pixels;
    // Bytes per pixel: 4 for Z, 4 for the image, 12 for the real colour. The buffers serve each
    // frame anew, which works because fwrite has taken the bytes over before the next read.
    std::vector<char> z(n * 4), image(n * 4), real(n * 12);
    flusher behind(files.folder);
    for (int f = 0; f < files.frames; ++f) {
        char number[16];
        std::snprintf(number, sizeof number, "_%04d", f);
        const std::string in = files.folder + files.read_stem + number, out = files.folder + files.write_stem + number;
        const std::vector<char> header = read_small(in + ".txt");
        read_bytes(in + ".z", z.data(), z.size());
        read_bytes(in + ".i", image.data(), image.size());
        read_bytes(in + ".r", real.data(), real.size());
        frame_batch batch;
        batch.push_back(write_temporary(out + ".z", z.data(), z.size()));
        batch.push_back(write_temporary(out + ".i", image.data(), image.size()));
        batch.push_back(write_temporary(out + ".r", real.data(), real.size()));
        batch.push_back(write_temporary(out + ".shdcmr", files.camera.data(), files.camera.size()));
        batch.push_back(write_temporary(out + "_c.bmp", files.bitmap.data(), files.bitmap.size()));
        // Must stay the last one pushed: the renames follow the batch's order, so a new header
        // appears only after the data it belongs to.
        batch.push_back(write_temporary(out + ".txt", header.data(), header.size()));
        behind.hand_over(std::move(batch));
    }
    behind.finish();
}

} // namespace bench
