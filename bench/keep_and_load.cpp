// 1: keeping and loading one frame with real colour, against plain file I/O and OpenEXR.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_host.h"
#include "measure.h"
#include "plain_files.h"
#include "rows.h"
#include "table.h"
#include "openexr_files.h"
#include "threaded_files.h"
#include "results/kept_result.h"
#include "results/staged_result.h"

namespace bench {

namespace {
// The threads write_kept_result keeps a frame on: the caller's, which writes, flushes and renames
// the files, and natively one more that lets go of the files the renames replace (freeing their
// storage; platform's rename_over). load_kept_result reads on the caller's thread alone.
#if defined(_WIN32)
constexpr int keep_threads = 1;
constexpr const char* keep_threads_text = "its caller's";
// Where the keep flushes its binaries.
constexpr const char* keep_flushes_text = "each as it is closed";
#else
constexpr int keep_threads = 2;
constexpr const char* keep_threads_text = "its caller's and one freeing the files its renames replace";
constexpr const char* keep_flushes_text = "waited for at commit, their writing out started as each was written";
#endif
// Where a call's time goes by the library's own file steps (platform's observe_file_steps): each
// step from its start to the next one's, so that a flush lasts until the close after it.
struct step_times {
    double flushes = 0, renames = 0, folder_flush = 0, whole = 0;
};
step_times split_by_steps(const std::function<void()>& call) {
    step_times split;
    std::string kind;
    clock_type::time_point since;
    auto account = [&](clock_type::time_point now) {
        const double took = std::chrono::duration<double>(now - since).count();
        if (kind == "flush") split.flushes += took;
        else if (kind == "rename") split.renames += took;
        else if (kind == "flush-folder") split.folder_flush += took;
    };
    tolvex::platform::observe_file_steps([&](const std::string& step) {
        const auto now = clock_type::now();
        if (!kind.empty()) account(now);
        kind = step.substr(0, step.find(' '));
        since = now;
    });
    settle();
    const auto start = clock_type::now();
    call();
    const auto end = clock_type::now();
    tolvex::platform::observe_file_steps({});
    if (!kind.empty()) account(end);
    split.whole = std::chrono::duration<double>(end - start).count();
    return split;
}
} // namespace

// synced false: the controller and the floor both without flushes (the figure before durable writes).
void bench_keep_and_load(const fs::path& work, int reps, bool synced) {
    durable = synced;
    tolvex::platform::set_durable_writes(synced);
    const int w = sizes.frame_width, h = sizes.frame_height;
    const fs::path dir = work / "keep";
    fs::create_directories(dir / "app");
    quiet_host q(folder_text(dir / "app"));
    use_host(q.host);
    render_into_window(q.host, w, h);
    image_impl& window = q.host.image_window();
    const std::string folder = folder_text(dir);
    const std::string pattern = folder + "QUENBRIXEL_0_%04d.txt";
    tolvex::result_header written;

    auto keep = [&] {
        int status = tolvex::write_kept_result(&q.host, pattern.c_str(), 0, false, written);
        if (status != tolvex::kept_written) fail("write_kept_result answered " + std::to_string(status));
    };
    auto load = [&] {
        if (!tolvex::load_kept_result(&q.host, pattern.c_str(), 0, false)) fail("load_kept_result failed");
    };
    keep(); // the files whose bytes the floor writes, and keep's untimed first run
    const std::vector<char> header = read_all(folder + "QUENBRIXEL_0_0000.txt");
    const std::vector<char> bitmap = read_all(folder + "QUENBRIXEL_0_0000_c.bmp");
    const std::vector<char> camera = read_all(folder + "QUENBRIXEL_0_0000.shdcmr");
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<char> header_in(header.size());
    std::vector<pixel_rgba> pixels_in(n);
    std::vector<float> z_in(n);
    std::vector<real_color_value> real_in(n);
    const std::string floor_stem = folder + "floor_0000";
    auto floor_write = [&] {
        write_bytes(floor_stem + ".txt", header.data(), header.size());
        write_bytes(floor_stem + ".z", window.z().data(), n * 4);
        write_bytes(floor_stem + ".i", window.pixels().data(), n * 4);
        write_bytes(floor_stem + ".r", window.real_color().data(), n * 12);
        write_bytes(floor_stem + ".shdcmr", camera.data(), camera.size());
        write_bytes(floor_stem + "_c.bmp", bitmap.data(), bitmap.size());
        sync_folder(folder);
    };
    const std::vector<file_bytes> floor_files = {{floor_stem + ".z", window.z().data(), n * 4},
                                                 {floor_stem + ".i", window.pixels().data(), n * 4},
                                                 {floor_stem + ".r", window.real_color().data(), n * 12},
                                                 {floor_stem + ".shdcmr", camera.data(), camera.size()},
                                                 {floor_stem + "_c.bmp", bitmap.data(), bitmap.size()},
                                                 {floor_stem + ".txt", header.data(), header.size()}};
    auto threaded_write = [&] { write_on_threads(floor_files, folder, keep_threads); };
    // the same files renamed over without any flush
    auto unflushed_write = [&] {
        const bool was = durable;
        durable = false;
        renamed = true;
        floor_write();
        durable = was;
        renamed = false;
    };
    auto floor_read = [&] {
        read_bytes(floor_stem + ".txt", header_in.data(), header_in.size());
        read_bytes(floor_stem + ".z", z_in.data(), n * 4);
        read_bytes(floor_stem + ".i", pixels_in.data(), n * 4);
        read_bytes(floor_stem + ".r", real_in.data(), n * 12);
    };
    auto fresh_read = [&] {
        std::vector<float> z(n);
        std::vector<pixel_rgba> p(n);
        std::vector<real_color_value> r(n);
        read_bytes(floor_stem + ".z", z.data(), n * 4);
        read_bytes(floor_stem + ".i", p.data(), n * 4);
        read_bytes(floor_stem + ".r", r.data(), n * 12);
    };
#ifdef TOLVEX_BENCH_OPENEXR
    const int exr_threads = exr_use_all_threads();
    auto exr_round_trip = [&](const char* name, Imf::Compression compression) {
        exr_write(folder, name, compression, w, h, window.pixels().data(), window.z().data(), window.real_color().data());
        exr_read(folder + name, w, h, pixels_in.data(), z_in.data(), real_in.data());
    };
#endif
    // Every side once untimed, so that none is measured cold: the files exist, the buffers are used.
    load();
    floor_write();
    if (keep_threads > 1) threaded_write();
    unflushed_write();
    floor_read();
    fresh_read();
#ifdef TOLVEX_BENCH_OPENEXR
    exr_round_trip("frame-none.exr", Imf::NO_COMPRESSION);
    exr_round_trip("frame-zip.exr", Imf::ZIP_COMPRESSION);
#endif
    std::vector<double> t_keep, t_load, t_fw, t_threaded, t_unflushed, t_fr, t_fresh, t_exr, t_zip;
    for (int i = 0; i < reps; ++i) {
        settle();
        auto t = clock_type::now();
        keep();
        t_keep.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        load();
        t_load.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        floor_write();
        t_fw.push_back(seconds_since(t));
        if (keep_threads > 1) t_threaded.push_back(timed(threaded_write));
        t_unflushed.push_back(timed(unflushed_write));
        settle();
        t = clock_type::now();
        floor_read();
        t_fr.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        fresh_read();
        t_fresh.push_back(seconds_since(t));
#ifdef TOLVEX_BENCH_OPENEXR
        settle();
        t = clock_type::now();
        exr_round_trip("frame-none.exr", Imf::NO_COMPRESSION);
        t_exr.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        exr_round_trip("frame-zip.exr", Imf::ZIP_COMPRESSION);
        t_zip.push_back(seconds_since(t));
#endif
    }
    // The host's own shares of the controller's work: the bitmap (a 32-bit duplicate saved by the
    // host) while keeping, and the block copies into the image window while loading.
    std::vector<double> t_bitmap, t_blocks;
    for (int i = 0; i < reps; ++i) {
        settle();
        auto t = clock_type::now();
        {
            ref_ptr<image_interface> copy(window.duplicate_image(32));
            copy->save_image((folder + "bitmap-only.bmp").c_str());
        }
        t_bitmap.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        const pixel_rect all{0, 0, w, h};
        window.set_z_block(all, z_in.data());
        window.set_pixel_block(all, pixels_in.data());
        window.set_real_color_block(all, real_in.data());
        t_blocks.push_back(seconds_since(t));
    }
    // The keep's own flushes, renames and folder flush, timed inside it.
    std::vector<double> t_keep_flushes, t_keep_renames, t_keep_folder, t_keep_rest;
    for (int i = 0; i < reps; ++i) {
        const step_times split = split_by_steps(keep);
        t_keep_flushes.push_back(split.flushes);
        t_keep_renames.push_back(split.renames);
        t_keep_folder.push_back(split.folder_flush);
        // the parts are times within the call: never more than the whole
        t_keep_rest.push_back(std::max(0.0, split.whole - split.flushes - split.renames - split.folder_flush));
    }
    // What whole-or-absent keeping adds to the floor's writes: the folder's lock, the header's
    // temporary and the commit note, the six renames, the header last, and the folder's flush
    // (files of one byte each, so that only these steps are timed).
    std::vector<double> t_stage;
    for (int i = 0; i < reps * 20; ++i) {
        tolvex::staged_result staged(folder + "QUENBRIXEL_9_0000.txt");
        auto t = clock_type::now();
        if (!staged.begin()) fail("the folder's lock could not be taken");
        double took = seconds_since(t);
        const std::string stem = folder + "QUENBRIXEL_9_0000";
        for (const char* suffix : {".z", ".i", ".r", ".shdcmr", "_c.bmp"}) {
            const bool was = durable;
            durable = false; // the temporary itself, written in place
            write_bytes(staged.stage(stem + suffix, 40), "x", 1);
            durable = was;
        }
        t = clock_type::now();
        if (staged.commit("1\n1\n0\n", 40) != 0) fail("the staged files could not be put in place");
        took += seconds_since(t);
        t_stage.push_back(took);
    }
    // What was loaded is what was kept.
    if (std::memcmp(window.pixels().data(), pixels_in.data(), n * 4) != 0) fail("the floor read other pixels");
    const double tolvex_time = median(t_keep) + median(t_load);
    if (!synced) {
        // The figure without durability, against plain unsynced writes in place.
        const double floor_time = median(t_fw) + median(t_fr);
        add_row({"", "the same unsynced (no flush to the disk)", ms(tolvex_time), "plain unsynced I/O " + ms(floor_time),
                 fixed(tolvex_time / floor_time, 2), "", "", reps});
        notes.push_back("1 unsynced: keep " + ms(median(t_keep)) + " against plain writes in place " + ms(median(t_fw)) +
                        "; lock + renames " + fixed(median(t_stage) * 1e6, 0) + " us per frame.");
        durable = true;
        tolvex::platform::set_durable_writes(true);
        tolvex::host_app = nullptr;
        return;
    }
    // with one thread the floor is the one-thread floor
    const double floor_write_time = keep_threads > 1 ? median(t_threaded) : median(t_fw);
    const double floor_time = floor_write_time + median(t_fr);
    const double ratio = tolvex_time / floor_time;
    add_row({"1", "keep + load " + size_text(w, h) + " with real colour, durable", ms(tolvex_time),
             "the six files written, flushed + renamed on " + std::to_string(keep_threads) + " thread" +
                 (keep_threads > 1 ? "s" : "") + ", then read " + ms(floor_time),
             fixed(ratio, 2), "<= 1.20", met(ratio <= 1.2), reps});
    add_row({"", "of the keep: lock, renames, flushes per frame", fixed(median(t_stage) * 1e6, 0) + " us", "", "", "",
             "", reps * 20});
#ifdef TOLVEX_BENCH_OPENEXR
    const double exr = median(t_exr), zip = median(t_zip);
    const std::string exr_how = std::to_string(exr_threads) + " threads, flushed + renamed ";
    add_row({"", "", "", "OpenEXR uncompressed, " + exr_how + ms(exr), fixed(tolvex_time / exr, 2), "", ""});
    add_row({"", "", "", "OpenEXR ZIP, " + exr_how + ms(zip), fixed(tolvex_time / zip, 2), "<= 0.40 (2.5x faster)",
             met(tolvex_time <= 0.4 * zip)});
#else
#if defined(_WIN32)
    add_row({"", "", "", "OpenEXR: native only", "-", "<= 0.40", "-"});
#else
    add_row({"", "", "", "OpenEXR: not built (libopenexr-dev missing)", "-", "<= 0.40", "?"});
#endif
#endif
    notes.push_back("1: the floor writes on as many threads as write_kept_result keeps a frame on (" +
                    std::string(keep_threads_text) + "); keep " + ms(median(t_keep)) + " against writing the same six files on " +
                    std::to_string(keep_threads) + (keep_threads == 1 ? " thread " : " threads ") + ms(floor_write_time) + " (" +
                    (keep_threads > 1 ? "on one thread " + ms(median(t_fw)) + "; " : "") +
                    "renamed over without any flush " + ms(median(t_unflushed)) + "); load " + ms(median(t_load)) +
                    " against reading the header, Z, image and real colour " + ms(median(t_fr)) + "; the whole " +
                    (keep_threads > 1 ? "against the one-thread floor " + fixed(tolvex_time / (median(t_fw) + median(t_fr)), 2) + ", " : "") +
                    "against the unflushed one " + fixed(tolvex_time / (median(t_unflushed) + median(t_fr)), 2) +
                    "; inside the keep its flushes take " + ms(median(t_keep_flushes)) + " (" + keep_flushes_text + "), its renames " +
                    ms(median(t_keep_renames)) + ", the folder's flush " + ms(median(t_keep_folder)) +
                    " and the rest (taking the image, writing, the host's files, the lock) " + ms(median(t_keep_rest)) +
                    "; the host's bitmap (duplicate + save_image) takes " + ms(median(t_bitmap)) +
                    " and its block copies into the image window " + ms(median(t_blocks)) +
                    "; for comparison, reading into freshly allocated whole-frame buffers takes " + ms(median(t_fresh)) +
                    " (the load reads in bands of rows instead).");
    tolvex::host_app = nullptr;
}

} // namespace bench
