// TOLVEX benchmarks. Every figure is a ratio of two measurements taken side by side in one run
// (alternating, medians of the repetitions, each side run once untimed first), printed with the
// absolute figures and the number of repetitions of its row.
//
//   tolvex_bench WORK-FOLDER [--reps N] [--quick] [--rows 1,2,...]   the table (WORK-FOLDER is emptied first)
//   tolvex_bench pass-memory WORK-FOLDER FRAMES W H  one process's peak memory during an effector pass
//   tolvex_bench growth WORK-FOLDER FRAMES W H REPS   one pass of the cost table, in a process of its own
//   tolvex_bench memory WORK-FOLDER W H             one process's peak memory while keeping a frame
//
// --quick runs every benchmark once on small frames and few libraries: it shows that they all
// still run, its figures mean nothing.
//
// The program lives in its own host application folder (bench-app/, whose plugins/ holds
// TOLVEX.dll, DepthFog.dll and BenchPass.dll): the controller finds its plug-ins and its base work
// folder from the executable's folder, as it does in a real host.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "plain_files.h"
#include "core/renderer.h" // before host_application.h, whose rendering header needs it
#include "core/host_application.h"
#include "core/text_codec.h"
#include "front/script_runner.h"
#include "front/script_text.h"
#include "registry/loaded_plugin.h"
#include "registry/pb_id.h"
#include "registry/plugin_scan.h"
#include "results/kept_result.h"
#include "results/staged_result.h"
#include "tolvex/platform/platform.h"

#ifdef TOLVEX_BENCH_OPENEXR
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#endif

namespace fs = std::filesystem;
using namespace reference_host;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr char sep = tolvex::platform::path_separator;

// What the benchmarks work on.
struct bench_sizes {
    int frame_width = 1920, frame_height = 1080; // 1 and 5: one frame
    int frames = 30, width = 640, height = 480;  // 2, 3 and 7: kept frames through the window
    int libraries = 200;                         // 4: the plug-in scan
    int own_width = 320, own_height = 240, own_quality = 4; // 6: the demo's rendering
    int growth_frames[3] = {10, 30, 90};         // 8: the pass's cost, at width x height and twice each side
};
bench_sizes sizes;
constexpr bench_sizes quick_sizes{160, 120, 4, 64, 48, 20, 32, 24, 1, {2, 3, 4}};

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Every measurement starts with no dirty pages of the one before it: written data is flushed
// first, so that one measurement does not pay for the writeback of another. Windows has no call
// that flushes every file: there the durable writes' own flushes are all.
#if defined(_WIN32)
void settle() {}
constexpr const char* target_name = "win32 under Wine";
#else
void settle() { ::sync(); }
constexpr const char* target_name = "native";
#endif

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Half the range of repeated measurements: how far one of them may lie from another's middle.
double spread(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return (*high - *low) / 2;
}

std::string fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string ms(double seconds) { return fixed(seconds * 1000.0, 1) + " ms"; }

// The median of a less that of b as a time; a difference within the repetitions' spread (or below
// 0) is said in words, never printed as a negative figure.
std::string difference(const std::vector<double>& a, const std::vector<double>& b) {
    const double d = median(a) - median(b), noise = spread(a) + spread(b);
    if (d > noise) return ms(d);
    if (a.size() < 2 || b.size() < 2) return "none seen (one run: no spread to judge by)";
    return "none beyond the noise (" + ms(noise) + ")";
}

std::string folder_text(const fs::path& p) {
    std::string s = p.string();
    if (s.empty() || s.back() != sep) s += sep;
    return s;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::vector<char> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plain buffered file I/O: the floor the controller is measured against. With durable (as the
// controller writes), each file goes to a temporary that is flushed to the disk and renamed over
// the file, and the folder is flushed once per frame (sync_folder); without, plain writes in place,
// or, with renamed, new files renamed over the old ones without any flush.
bool durable = true;
bool renamed = false;

void write_bytes(const std::string& path, const void* data, size_t size) {
    const bool through_temporary = durable || renamed;
    const std::string target = through_temporary ? path + ".floor.tmp" : path;
    std::FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) fail("cannot create " + target);
    size_t done = std::fwrite(data, 1, size, f);
    const bool flushed = !durable || plain_flush(f);
    if (std::fclose(f) != 0 || done != size) fail("cannot write " + target);
    if (!flushed) fail("cannot flush " + target);
    if (through_temporary && !plain_rename(target, path)) fail("cannot rename " + target);
}

void sync_folder(const std::string& folder) {
    if (durable && !tolvex::platform::flush_folder(folder.c_str())) fail("cannot flush " + folder);
}

void read_bytes(const std::string& path, void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot open " + path);
    size_t done = std::fread(data, 1, size, f);
    std::fclose(f);
    if (done != size) fail("short read of " + path);
}

// The host's lines are kept, not printed.
struct quiet_host {
    interaction io;
    host_application host;
    explicit quiet_host(const std::string& app) : io(), host((io.quiet = true, app), io) {}
};

// The library's file work one step after the other, on the host's thread (as before it had a
// worker thread), for as long as this lives: the switch reaches TOLVEX.dll through its environment.
struct sequential_file_work {
#if defined(_WIN32)
    sequential_file_work() { _putenv_s("TOLVEX_WORKER_THREADS", "0"); }
    ~sequential_file_work() { _putenv_s("TOLVEX_WORKER_THREADS", ""); }
#else
    sequential_file_work() { ::setenv("TOLVEX_WORKER_THREADS", "0", 1); }
    ~sequential_file_work() { ::unsetenv("TOLVEX_WORKER_THREADS"); }
#endif
    sequential_file_work(const sequential_file_work&) = delete;
    sequential_file_work& operator=(const sequential_file_work&) = delete;
};

// ---------------------------------------------------------------- table

struct row {
    std::string number, what, tolvex, other, ratio, target, met;
    int reps = 0; // repetitions behind the row's medians; 0 for a row that continues the one above
};
std::vector<row> table;
std::vector<std::string> notes;
std::vector<std::string> growth_lines; // printed after the notes

void add_row(row r) { table.push_back(std::move(r)); }

// Words of text in lines of at most width characters (a longer word cut); indent before every
// line after the first.
std::vector<std::string> wrapped(const std::string& text, size_t width, const std::string& indent = "") {
    std::vector<std::string> lines;
    std::string line, word;
    std::istringstream words(text);
    auto room = [&] { return lines.empty() ? width : width - indent.size(); };
    while (words >> word) {
        while (word.size() > room()) {
            if (!line.empty()) lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, room()));
            word.erase(0, room());
        }
        if (!line.empty() && line.size() + 1 + word.size() > room()) lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    for (size_t i = 1; i < lines.size(); ++i) lines[i] = indent + lines[i];
    return lines;
}

constexpr size_t page_width = 100;

void print_table() {
    std::printf("\n");
    for (const std::string& line : wrapped(std::string("TOLVEX benchmarks (") + target_name +
                                               ", optimised build; medians of side-by-side repetitions, reps: how many)",
                                           page_width, "   "))
        std::printf("%s\n", line.c_str());
    std::printf("\n");
    constexpr int columns = 8;
    size_t w[columns] = {1, 11, 4, 6, 5, 5, 6, 3};
    const row head{"#", "measurement", "TOLVEX", "against", "ratio", "target", "met"};
    auto cells = [](const row& r) {
        std::vector<std::string> c = {r.number, r.what, r.reps > 0 ? std::to_string(r.reps) : "", r.tolvex,
                                      r.other, r.ratio, r.target, r.met};
        return c;
    };
    auto widen = [&](const std::vector<std::string>& c) {
        for (int i = 0; i < columns; ++i) w[i] = std::max(w[i], c[i].size());
    };
    std::vector<std::string> head_cells = cells(head);
    head_cells[2] = "reps";
    widen(head_cells);
    for (const row& r : table) widen(cells(r));
    // The two texts, measurement and against, share what the other columns leave of the page, as
    // their widths are, and wrap within it.
    size_t others = 2 * (columns - 1);
    for (int i : {0, 2, 3, 5, 6, 7}) others += w[i];
    const size_t room = page_width > others + 24 ? page_width - others : 24;
    if (w[1] + w[4] > room) {
        const size_t what = std::max<size_t>(12, room * w[1] / (w[1] + w[4]));
        w[1] = std::min(w[1], what);
        w[4] = room - w[1];
    }
    auto print = [&](const std::vector<std::string>& c) {
        std::vector<std::vector<std::string>> parts(columns);
        size_t lines = 1;
        for (int i = 0; i < columns; ++i) {
            parts[i] = wrapped(c[i], w[i], i == 1 || i == 4 ? " " : "");
            lines = std::max(lines, parts[i].size());
        }
        for (size_t l = 0; l < lines; ++l) {
            std::string line;
            for (int i = 0; i < columns; ++i) {
                std::string cell = l < parts[i].size() ? parts[i][l] : "";
                cell.resize(w[i], ' ');
                line += cell + (i < columns - 1 ? "  " : "");
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            std::printf("%s\n", line.c_str());
        }
    };
    print(head_cells);
    std::string rule;
    for (int i = 0; i < columns; ++i) rule += std::string(w[i], '-') + (i < columns - 1 ? "  " : "");
    std::printf("%s\n", rule.c_str());
    for (const row& r : table) print(cells(r));
    if (!notes.empty()) std::printf("\n");
    for (const std::string& n : notes)
        for (const std::string& line : wrapped(n, page_width, "   ")) std::printf("%s\n", line.c_str());
    if (!growth_lines.empty()) std::printf("\n");
    for (const std::string& text : growth_lines) {
        // the table's own lines keep their columns; its sentences wrap
        if (text.size() <= page_width) {
            std::printf("%s\n", text.c_str());
            continue;
        }
        const std::string lead = text.substr(0, text.find_first_not_of(' '));
        for (const std::string& line : wrapped(text, page_width - lead.size(), "   "))
            std::printf("%s%s\n", lead.c_str(), line.c_str());
    }
}

std::string met(bool ok) { return ok ? "yes" : "NO"; }

// ---------------------------------------------------------------- 1: keep and load one frame

#ifdef TOLVEX_BENCH_OPENEXR
// The same channels as a kept result: the 8-bit RGBA pixel packed in one UINT channel, Z and the
// three real-colour values as FLOAT.
void exr_write(const std::string& path, Imf::Compression compression, int w, int h, const pixel_rgba* pixels,
               const float* z, const real_color_value* real) {
    Imf::Header header(w, h);
    header.compression() = compression;
    header.channels().insert("rgba", Imf::Channel(Imf::UINT));
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    header.channels().insert("real.R", Imf::Channel(Imf::FLOAT));
    header.channels().insert("real.G", Imf::Channel(Imf::FLOAT));
    header.channels().insert("real.B", Imf::Channel(Imf::FLOAT));
    Imf::FrameBuffer fb;
    fb.insert("rgba", Imf::Slice(Imf::UINT, (char*)pixels, 4, 4 * static_cast<size_t>(w)));
    fb.insert("Z", Imf::Slice(Imf::FLOAT, (char*)z, 4, 4 * static_cast<size_t>(w)));
    fb.insert("real.R", Imf::Slice(Imf::FLOAT, (char*)&real[0].r, 12, 12 * static_cast<size_t>(w)));
    fb.insert("real.G", Imf::Slice(Imf::FLOAT, (char*)&real[0].g, 12, 12 * static_cast<size_t>(w)));
    fb.insert("real.B", Imf::Slice(Imf::FLOAT, (char*)&real[0].b, 12, 12 * static_cast<size_t>(w)));
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(fb);
    file.writePixels(h);
}

void exr_read(const std::string& path, int w, int h, pixel_rgba* pixels, float* z, real_color_value* real) {
    Imf::InputFile file(path.c_str());
    Imath::Box2i dw = file.header().dataWindow();
    if (dw.max.x - dw.min.x + 1 != w || dw.max.y - dw.min.y + 1 != h) fail("EXR size differs: " + path);
    Imf::FrameBuffer fb;
    fb.insert("rgba", Imf::Slice(Imf::UINT, (char*)pixels, 4, 4 * static_cast<size_t>(w)));
    fb.insert("Z", Imf::Slice(Imf::FLOAT, (char*)z, 4, 4 * static_cast<size_t>(w)));
    fb.insert("real.R", Imf::Slice(Imf::FLOAT, (char*)&real[0].r, 12, 12 * static_cast<size_t>(w)));
    fb.insert("real.G", Imf::Slice(Imf::FLOAT, (char*)&real[0].g, 12, 12 * static_cast<size_t>(w)));
    fb.insert("real.B", Imf::Slice(Imf::FLOAT, (char*)&real[0].b, 12, 12 * static_cast<size_t>(w)));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
}
#endif

// The controller's globals for calls into the library itself.
void use_host(host_application& host) {
    tolvex::host_app = &host;
    tolvex::english_texts = true;
}

void render_into_window(host_application& host, int w, int h) {
    rendering_impl& r = host.scene()->rendering();
    r.set_image_size(w, h);
    r.set_keep_z(true);
    r.set_real_color(true);
    r.render();
}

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
    auto exr_round_trip = [&](const char* name, Imf::Compression compression) {
        exr_write(folder + name, compression, w, h, window.pixels().data(), window.z().data(), window.real_color().data());
        exr_read(folder + name, w, h, pixels_in.data(), z_in.data(), real_in.data());
    };
#endif
    // Every side once untimed, so that none is measured cold: the files exist, the buffers are used.
    load();
    floor_write();
    floor_read();
    fresh_read();
#ifdef TOLVEX_BENCH_OPENEXR
    exr_round_trip("frame-none.exr", Imf::NO_COMPRESSION);
    exr_round_trip("frame-zip.exr", Imf::ZIP_COMPRESSION);
#endif
    std::vector<double> t_keep, t_load, t_fw, t_fr, t_fresh, t_exr, t_zip;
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
    const double floor_time = median(t_fw) + median(t_fr);
    const double ratio = tolvex_time / floor_time;
    if (!synced) {
        // The figure without durability, against plain unsynced writes in place.
        add_row({"", "the same unsynced (no flush to the disk)", ms(tolvex_time), "plain unsynced I/O " + ms(floor_time),
                 fixed(ratio, 2), "", "", reps});
        notes.push_back("1 unsynced: keep " + ms(median(t_keep)) + " against plain writes in place " + ms(median(t_fw)) +
                        "; lock + renames " + fixed(median(t_stage) * 1e6, 0) + " us per frame.");
        durable = true;
        tolvex::platform::set_durable_writes(true);
        tolvex::host_app = nullptr;
        return;
    }
    add_row({"1", "keep + load " + size_text(w, h) + " with real colour, durable", ms(tolvex_time),
             "plain file I/O, flushed + renamed " + ms(floor_time), fixed(ratio, 2), "<= 1.20", met(ratio <= 1.2), reps});
    add_row({"", "of the keep: lock, renames, flushes per frame", fixed(median(t_stage) * 1e6, 0) + " us", "", "", "",
             "", reps * 20});
#ifdef TOLVEX_BENCH_OPENEXR
    const double exr = median(t_exr), zip = median(t_zip);
    add_row({"", "", "", "OpenEXR uncompressed " + ms(exr), fixed(tolvex_time / exr, 2), "", ""});
    add_row({"", "", "", "OpenEXR ZIP " + ms(zip), fixed(tolvex_time / zip, 2), "<= 0.33 (3x faster)",
             met(tolvex_time * 3 <= zip)});
#else
#if defined(_WIN32)
    add_row({"", "", "", "OpenEXR: native only", "-", "<= 0.33", "-"});
#else
    add_row({"", "", "", "OpenEXR: not built (libopenexr-dev missing)", "-", "<= 0.33", "?"});
#endif
#endif
    notes.push_back("1: keep " + ms(median(t_keep)) + " against writing the same six files " + ms(median(t_fw)) +
                    "; load " + ms(median(t_load)) + " against reading the header, Z, image and real colour " +
                    ms(median(t_fr)) + "; of these the host's bitmap (duplicate + save_image) takes " +
                    ms(median(t_bitmap)) + " and its block copies into the image window " + ms(median(t_blocks)) +
                    "; for comparison, reading into freshly allocated whole-frame buffers takes " + ms(median(t_fresh)) +
                    " (the load reads in bands of rows instead).");
    tolvex::host_app = nullptr;
}

// ---------------------------------------------------------------- 2, 3: through the window

struct window_bench {
    quiet_host q;
    script_runner runner;
    explicit window_bench(const std::string& app) : q(app), runner((q.host.load_plugins(), q.host)) {}

    void run(const std::string& what, const std::string& script) {
        std::istringstream in(script);
        std::vector<script_line> lines = read_script(in);
        int status = runner.run_lines(lines, "bench (" + what + ")");
        if (status != status_ok) {
            std::string lines_text;
            for (auto& m : q.io.messages()) lines_text += "\n  [message] " + m;
            for (auto& b : q.io.boxes()) lines_text += "\n  [box] " + b;
            if (q.io.has_unanswered()) lines_text += "\n  " + q.io.unanswered().text;
            fail(what + ": status " + std::to_string(status) + lines_text);
        }
    }
    double timed(const std::string& what, const std::string& script) {
        settle();
        auto t = clock_type::now();
        run(what, script);
        return seconds_since(t);
    }
    int effector_item(const std::string& name) {
        const control_record* popup = runner.window() ? runner.window()->find(12) : nullptr;
        if (!popup) fail("no effector popup");
        std::vector<std::string> items = popup->item_list();
        for (size_t i = 0; i < items.size(); ++i) {
            std::string item = plugin_to_utf8(items[i].c_str());
            if (item.compare(0, name.size(), name) == 0) return static_cast<int>(i);
        }
        fail("the effector popup has no " + name + " (is it in the plug-ins folder?)");
    }
    void choose_slot_1(const std::string& name, bool has_dialog) {
        run("choose " + name, "choose 11 0\nchoose 12 " + std::to_string(effector_item(name)) + "\nanswer yes\n" +
                                  (has_dialog ? "answer ok\n" : "") + "press 13\n");
    }
};

// A scene of frames kept frames of w x h in animation mode, section 0 working in folder (given in
// its record: no picker answers on win32, where it is the system's dialog).
std::string scene_setup(const std::string& name, int frames, int w, int h, const std::string& folder) {
    const std::string n = std::to_string(frames);
    return "scene new " + name + " frames=" + n + " rate=30 size=" + size_text(w, h) +
           " real-color=on keep-z=on\nscene section-record 0 folder=" + reference_host::script_quoted(folder) +
           "\nwindow open\nanswer ok 0=1 7=" + n + " 9=0 10=" + std::to_string(frames - 1) + " 16=0 18=0 23=0\nmenu 22 0\n";
}
// "Effectoring specified frame only" over frames 0 to last.
std::string effect_frames_to(int last) { return "answer ok 0=0 1=0 2=" + std::to_string(last) + " 3=0 4=0\npress 20\n"; }
std::string frame_name(const char* stem, int frame, const char* suffix) {
    char name[96];
    std::snprintf(name, sizeof name, "%s_%04d%s", stem, frame, suffix);
    return name;
}
constexpr const char* result_suffixes[] = {".txt", ".z", ".i", ".r", ".shdcmr", "_c.bmp"};

void bench_window(const fs::path& work, const std::string& app, int reps) {
    const int frames = sizes.frames, w = sizes.width, h = sizes.height;
    const std::string count = std::to_string(frames), last = std::to_string(frames - 1), size = size_text(w, h);
    const fs::path frames_dir = work / "frames";
    fs::create_directories(frames_dir);
    const std::string folder = folder_text(frames_dir);
    window_bench b(app);
    b.run("setup", scene_setup("bench", frames, w, h, folder));
    const std::string render_all = "answer ok 0=0 1=-1 2=1\npress 17\n";
    const std::string effect_all = effect_frames_to(frames - 1);
    const std::string pass_over_all = "pass-through over frames 0 to " + last;
    double first_render = b.timed("render", render_all);
    for (int f = 0; f < frames; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "QUENBRIXEL_0_%04d.r", f);
        if (!fs::exists(folder + name)) fail("rendering did not keep frame " + std::to_string(f));
    }
    (void)first_render;

    // 2: the pass-through effector over every kept frame, against reading the kept files and
    // writing the effected ones. Both sides write the same effected files of the kept frames' folder.
    b.choose_slot_1("Bench pass-through", false);
    const size_t n = static_cast<size_t>(w) * h;
    const std::vector<char> header = read_all(folder + "QUENBRIXEL_0_0000.txt");
    const std::vector<char> bitmap = read_all(folder + "QUENBRIXEL_0_0000_c.bmp");
    const std::vector<char> camera = read_all(folder + "QUENBRIXEL_0_0000.shdcmr");
    std::vector<char> header_in(header.size());
    std::vector<char> z(n * 4), image(n * 4), real(n * 12);
    auto floor = [&] {
        for (int f = 0; f < frames; ++f) {
            char kept[64], effected[64];
            std::snprintf(kept, sizeof kept, "QUENBRIXEL_0_%04d", f);
            std::snprintf(effected, sizeof effected, "QUENBRIXEL_Eff0_%04d", f);
            const std::string in = folder + kept, out = folder + effected;
            read_bytes(in + ".txt", header_in.data(), header_in.size());
            read_bytes(in + ".z", z.data(), z.size());
            read_bytes(in + ".i", image.data(), image.size());
            read_bytes(in + ".r", real.data(), real.size());
            write_bytes(out + ".txt", header.data(), header.size());
            write_bytes(out + ".z", z.data(), z.size());
            write_bytes(out + ".i", image.data(), image.size());
            write_bytes(out + ".r", real.data(), real.size());
            write_bytes(out + ".shdcmr", camera.data(), camera.size());
            write_bytes(out + "_c.bmp", bitmap.data(), bitmap.size());
            sync_folder(folder);
        }
    };
    auto unsynced_floor = [&] {
        durable = false;
        renamed = true;
        floor();
        durable = true;
        renamed = false;
    };
    auto timed_floor = [&](const std::function<void()>& side) {
        settle();
        auto t = clock_type::now();
        side();
        return seconds_since(t);
    };
    auto sequential_pass = [&](const std::string& what, const std::string& script) {
        sequential_file_work one_after_the_other;
        return b.timed(what, script);
    };
    // The library's own shares, called directly on the same kept frames and writing the same
    // effected files, timed as the pass is: one flush before the frames, none between them.
    fs::create_directories(work / "frames-app");
    quiet_host direct(folder_text(work / "frames-app"));
    render_into_window(direct.host, w, h);
    const std::string kept_pattern = folder + "QUENBRIXEL_0_%04d.txt";
    const std::string effected_pattern = folder + "QUENBRIXEL_Eff0_%04d.txt";
    tolvex::result_header written;
    auto direct_calls = [&](double& load, double& write) {
        use_host(direct.host);
        load = write = 0;
        for (int f = 0; f < frames; ++f) {
            auto t = clock_type::now();
            if (!tolvex::load_kept_result(&direct.host, kept_pattern.c_str(), f, true)) fail("load_kept_result failed");
            load += seconds_since(t);
            t = clock_type::now();
            if (tolvex::write_kept_result(&direct.host, effected_pattern.c_str(), f, false, written) != 0)
                fail("write_kept_result failed");
            write += seconds_since(t);
        }
        tolvex::host_app = nullptr;
    };
    // Every side once untimed; the pass's effected frames are checked on its own output.
    b.run(pass_over_all, effect_all);
    char last_effected[64], middle_kept[64], middle_effected[64];
    std::snprintf(last_effected, sizeof last_effected, "QUENBRIXEL_Eff0_%04d.r", frames - 1);
    std::snprintf(middle_kept, sizeof middle_kept, "QUENBRIXEL_0_%04d.i", frames / 2);
    std::snprintf(middle_effected, sizeof middle_effected, "QUENBRIXEL_Eff0_%04d.i", frames / 2);
    if (!fs::exists(folder + last_effected)) fail("the pass-through run kept no effected frame " + last);
    if (read_all(folder + middle_effected) != read_all(folder + middle_kept))
        fail("the pass-through effector changed frame " + std::to_string(frames / 2));
    sequential_pass("pass-through, one step after the other", effect_all);
    floor();
    unsynced_floor();
    {
        double load = 0, write = 0;
        direct_calls(load, write);
    }
    std::vector<double> t_pass, t_sequential, t_floor, t_unsynced, t_load, t_write;
    for (int i = 0; i < reps; ++i) {
        t_pass.push_back(b.timed(pass_over_all, effect_all));
        t_floor.push_back(timed_floor(floor));
        t_sequential.push_back(sequential_pass("pass-through, one step after the other", effect_all));
        t_unsynced.push_back(timed_floor(unsynced_floor));
        settle();
        double load = 0, write = 0;
        direct_calls(load, write);
        t_load.push_back(load);
        t_write.push_back(write);
    }
    const double pass = median(t_pass), fl = median(t_floor), sequential = median(t_sequential);
    add_row({"2", "\"Effectoring specified frame only\" 0-" + last + ", " + size + ", pass-through", ms(pass),
             "read kept + write effected files, flushed + renamed " + ms(fl), fixed(pass / fl, 2), "<= 0.80",
             met(pass <= 0.8 * fl), reps});
    const double load = median(t_load), write = median(t_write);
    notes.push_back("2: per frame " + ms(pass / frames) + " through the window, " + ms(sequential / frames) +
                    " with the file work one step after the other on the host's thread; the floor " + ms(fl / frames) +
                    " (the same reads and new files renamed, without any flush: " + ms(median(t_unsynced) / frames) +
                    "); load_kept_result and write_kept_result called directly on the same frames take " +
                    ms(load / frames) + " and " + ms(write / frames) + ".");

    // 3: re-running a real effector (Depth fog) over the kept frames against rendering them, and
    // against the same pass with its file work one step after the other.
    b.choose_slot_1("Depth fog", true);
    std::vector<double> t_render, t_effect, t_effect_sequential;
    for (int i = 0; i < reps; ++i) {
        t_render.push_back(b.timed("render " + count + " frames", render_all));
        t_effect.push_back(b.timed("Depth fog over " + count + " kept frames", effect_all));
        t_effect_sequential.push_back(sequential_pass("Depth fog, one step after the other", effect_all));
    }
    const double render = median(t_render), effect = median(t_effect), effect_sequential = median(t_effect_sequential);
    add_row({"3", "re-run Depth fog over " + count + " kept " + size + " frames", ms(effect),
             "rendering the " + count + " frames " + ms(render),
             render >= effect ? fixed(render / effect, 2) + "x faster" : fixed(effect / render, 2) + "x slower",
             "(headline)", "", reps});
    add_row({"", "the same, file work one step after the other", ms(effect_sequential), "", fixed(effect / effect_sequential, 2),
             "< 1.00 (faster)", met(effect < effect_sequential)});
}

// ---------------------------------------------------------------- 6: keeping behind the host's rendering

void bench_own_effector(const fs::path& work, const std::string& app, int reps) {
    const int frames = sizes.frames, w = sizes.own_width, h = sizes.own_height, quality = sizes.own_quality;
    const std::string count = std::to_string(frames), last = std::to_string(frames - 1);
    const fs::path dir = work / "own";
    fs::create_directories(dir);
    const std::string folder = folder_text(dir);
    window_bench b(app);
    b.run("setup", "scene new own frames=" + count + " rate=30 size=" + size_text(w, h) +
                       " real-color=on keep-z=on\nscene section-record 0 folder=" + reference_host::script_quoted(folder) +
                       "\nrendering quality " + std::to_string(quality) +
                       "\nwindow open\nrendering effectors 0x42000203\nanswer ok 0=0\nrendering settings 0x42000203\n");
    const std::string with = "rendering effectors 0x42000203\nhost-render 0 " + last + "\n";
    const std::string without = "rendering effectors 0\nhost-render 0 " + last + "\n";
    b.run("rendering with the own effector", with);
    for (int f = 0; f < frames; ++f)
        for (const char* stem : {"QUENBRIXEL_0", "QUENBRIXEL_Eff0"})
            if (!fs::exists(folder + frame_name(stem, f, ".r"))) fail("the own effector did not keep " + frame_name(stem, f, ""));
    b.run("rendering without it", without);
    std::vector<double> t_with, t_without;
    for (int i = 0; i < reps; ++i) {
        t_with.push_back(b.timed("rendering with the own effector", with));
        t_without.push_back(b.timed("rendering without it", without));
    }
    const double kept = median(t_with), plain = median(t_without);
    const double cost_noise = spread(t_with) + spread(t_without);
    add_row({"6", "host rendering of " + count + " frames " + size_text(w, h) + ", quality " + std::to_string(quality) +
                      ", \"Save each image(TOLVEX)\" in its chain",
             ms(kept), "the same rendering without it " + ms(plain), fixed(kept / plain, 2), "<= 1.05",
             met(kept <= 1.05 * plain), reps});
    // A difference within the repetitions' spread is told as such, never as a negative time.
    const std::string per_result =
        kept - plain > cost_noise ? ms((kept - plain) / (2 * frames)) + " of the rendering per kept result"
        : reps < 2                ? "no cost seen (one run each: no spread to judge by)"
                                  : "no cost beyond the noise of the repetitions (" + ms(cost_noise) +
                                        " over the whole rendering)";
    notes.push_back("6: the own effector keeps each frame twice (as rendered and as the chain left it), " + per_result +
                    "; its files are written while the host renders the next frame, the last before the rendering "
                    "returns.");
}

// ---------------------------------------------------------------- 8: how the pass's cost grows (native)
#if !defined(_WIN32)

// Runs in a process of its own (the controller keeps its plug-in lists for the life of a process,
// as a host runs one host application): the median seconds of the pass-through pass over frames
// kept frames of w x h, each a link to one rendered frame's files (written once, read as often).
int growth_child(const fs::path& work, const std::string& app, int frames, int w, int h, int reps) {
    const fs::path dir = work / "growth";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string folder = folder_text(dir);
    {
        window_bench b(app);
        b.run("setup", scene_setup("growth", frames, w, h, folder));
        b.run("render frame 0", "answer ok 0=0 1=-1 2=0\npress 17\n");
        for (int f = 1; f < frames; ++f)
            for (const char* suffix : result_suffixes)
                fs::create_hard_link(folder + frame_name("QUENBRIXEL_0", 0, suffix),
                                     folder + frame_name("QUENBRIXEL_0", f, suffix));
        b.choose_slot_1("Bench pass-through", false);
        const std::string pass = effect_frames_to(frames - 1);
        b.run("pass-through", pass); // untimed first
        std::vector<double> t;
        for (int i = 0; i < reps; ++i) t.push_back(b.timed("pass-through", pass));
        std::printf("seconds %.6f spread %.6f\n", median(t), spread(t));
    }
    fs::remove_all(dir);
    return 0;
}

// The pass-through pass at three frame counts of width x height and of four times the pixels, ms
// per frame.
void bench_growth(const std::string& self, const fs::path& work, int reps) {
    struct cell {
        int frames, w, h;
        double seconds = 0, noise = 0; // the whole pass: median and spread of the repetitions
    };
    std::vector<cell> cells;
    for (const int scale : {1, 2})
        for (const int frames : sizes.growth_frames) cells.push_back({frames, sizes.width * scale, sizes.height * scale});
    for (cell& c : cells) {
        const std::string command = "'" + self + "' growth '" + work.string() + "' " + std::to_string(c.frames) + " " +
                                    std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(reps);
        std::FILE* p = popen(command.c_str(), "r");
        if (!p) fail("cannot run " + command);
        char line[256] = {};
        std::string out;
        while (std::fgets(line, sizeof line, p)) out += line;
        if (pclose(p) != 0 || std::sscanf(out.c_str(), "seconds %lf spread %lf", &c.seconds, &c.noise) != 2)
            fail("a pass of the cost table failed: " + out);
    }
    char head[200];
    std::snprintf(head, sizeof head, "   frames    %6d  %6d  %6d   fixed + per frame (line through the first and last)",
                  sizes.growth_frames[0], sizes.growth_frames[1], sizes.growth_frames[2]);
    growth_lines.push_back("8: the pass-through pass, ms per frame (medians of " + std::to_string(reps) +
                           " runs after an untimed one)");
    growth_lines.push_back(head);
    // Whether a middle pass lies off its line beyond the noise, on it within the noise, or neither
    // can be told (no spread: one run each).
    bool off_line = false, on_line_within_noise = true;
    double slope[2] = {}, slope_noise[2] = {};
    for (size_t i = 0; i < cells.size(); i += 3) {
        const cell &a = cells[i], &m = cells[i + 1], &z = cells[i + 2];
        // The line through the first and the last pass; the middle one should lie on it.
        const double span = z.frames - a.frames;
        const double per_frame = (z.seconds - a.seconds) / span;
        const double fixed_part = a.seconds - per_frame * a.frames;
        const double at = (m.frames - a.frames) / span;
        const double on_line = a.seconds + at * (z.seconds - a.seconds);
        // how far the middle pass may lie from the line by the repetitions' spread alone
        const double noise = m.noise + (1 - at) * a.noise + at * z.noise;
        const double off = std::abs(m.seconds - on_line);
        if (off > noise && off > 0.15 * on_line) off_line = true;
        if (off > noise) on_line_within_noise = false;
        slope[i / 3] = per_frame;
        slope_noise[i / 3] = (a.noise + z.noise) / span;
        // the fixed part is a difference: within the noise when the line's ends do not tell it from 0
        const double fixed_noise = a.noise + (a.frames / span) * (a.noise + z.noise);
        const std::string fixed_text = fixed_part < 0 && -fixed_part <= fixed_noise ? "~0 ms (within noise)"
                                       : fixed_part < 0                               ? "none (line below 0)"
                                                                                      : fixed(fixed_part * 1e3, 0) + " ms";
        const std::string slope_text = per_frame > 0 ? fixed(per_frame * 1e3, 1) + " ms per frame" : "no cost per frame seen";
        char line[240];
        std::snprintf(line, sizeof line, "   %9s %6.1f  %6.1f  %6.1f   %s + %s", size_text(a.w, a.h).c_str(),
                      a.seconds / a.frames * 1e3, m.seconds / m.frames * 1e3, z.seconds / z.frames * 1e3,
                      fixed_text.c_str(), slope_text.c_str());
        growth_lines.push_back(line);
    }
    const bool any_noise = std::any_of(cells.begin(), cells.end(), [](const cell& c) { return c.noise > 0; });
    std::string verdict;
    if (!any_noise) {
        verdict = "one run each gives no spread to judge by: no verdict on how the cost grows.";
    } else {
        verdict = off_line ? "a middle pass lies off its line by more than 15% and beyond the repetitions' spread: "
                             "the cost does not grow linearly here"
                  : on_line_within_noise ? "the middle passes lie on the lines through the first and last within the "
                                           "repetitions' spread: the cost grows linearly with the frames"
                                         : "the middle passes lie off the lines beyond the spread, by less than 15%: "
                                           "near enough linear";
        // four times the pixels against four times the cost per frame, each end with its noise
        const double low = slope[0] > slope_noise[0] ? (slope[1] - slope_noise[1]) / (slope[0] + slope_noise[0]) : 0;
        const double high = slope[0] > slope_noise[0] ? (slope[1] + slope_noise[1]) / (slope[0] - slope_noise[0]) : 0;
        if (slope[0] <= slope_noise[0] || slope[1] <= 0)
            verdict += "; the cost per frame is within the noise, so nothing is told of the pixels.";
        else if (low > 4.4)
            verdict += "; four times the pixels cost " + fixed(slope[1] / slope[0], 2) +
                       " times as much per frame, more than the pixels beyond the noise.";
        else if (high <= 4.4)
            verdict += "; four times the pixels cost " + fixed(slope[1] / slope[0], 2) +
                       " times as much per frame: no faster than the pixels.";
        else
            verdict += "; four times the pixels cost " + fixed(std::max(0.0, low), 2) + " to " + fixed(high, 2) +
                       " times as much per frame within the noise: not told apart from the pixels.";
    }
    growth_lines.push_back("   " + verdict);
}
#endif

// ---------------------------------------------------------------- 4: the plug-in scan

void bench_scan(const fs::path& work, const std::string& scan_library, int reps) {
    const int count = sizes.libraries;
    const std::string libraries = std::to_string(count);
    const fs::path app = work / "scan-app";
    fs::create_directories(app / "plugins");
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_scan_%03d.dll", i);
        fs::path p = app / "plugins" / name;
        fs::copy_file(scan_library, p, fs::copy_options::overwrite_existing);
        paths.push_back(p.string());
    }
    quiet_host q(folder_text(app));
    use_host(q.host);
    tolvex::set_host_folder_override(folder_text(app).c_str());
    uint32_t found = 0;
    auto scan = [&] {
        tolvex::pb_ID ids(&q.host);
        tolvex::pb_Obj bad(&q.host);
        tolvex::plugin_scan(ids, bad, false, true, 0);
        found = ids.count;
    };
    auto load_unload = [&] {
        for (const std::string& p : paths) {
            tolvex::platform::module_handle m = tolvex::platform::load_library(p.c_str());
            if (!m) fail("cannot load " + p);
            tolvex::platform::free_library(m);
        }
    };
    auto scan_without_inventory = [&] {
        tolvex::pb_ID ids(&q.host);
        tolvex::pb_Obj bad(&q.host);
        tolvex::plugin_scan(ids, bad, false, false, 0);
    };
    std::vector<double> t_scan, t_floor, t_bare;
    for (int i = 0; i < reps; ++i) {
        settle();
        auto t = clock_type::now();
        scan();
        t_scan.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        scan_without_inventory();
        t_bare.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        load_unload();
        t_floor.push_back(seconds_since(t));
    }
    if (found < static_cast<uint32_t>(count)) fail("the scan listed " + std::to_string(found) + " of " + libraries + " libraries");
    // The decorated-name search keeps its defined result: nothing for a missing entry point, the
    // plain export where there is one.
    tolvex::platform::module_handle m = tolvex::platform::load_library(paths[0].c_str());
    if (!m) fail("cannot load " + paths[0]);
    const int lookups = 1000;
    auto t = clock_type::now();
    for (int i = 0; i < lookups; ++i)
        if (tolvex::GET_Extern_Function(m, "is_resident") || tolvex::GET_Extern_Function(m, "get_text_encoding"))
            fail("the search found an entry point the library lacks");
    const double per_lookup = seconds_since(t) / (2.0 * lookups);
    if (!tolvex::GET_Extern_Function(m, "get_id")) fail("the search lost get_id");
    tolvex::platform::free_library(m);
    tolvex::set_host_folder_override(nullptr);
    tolvex::host_app = nullptr;
    const double s = median(t_scan), fl = median(t_floor);
    add_row({"4", "plug-in scan of " + libraries + " libraries, 2 entry points missing each", ms(s),
             "load + unload the " + libraries + " " + ms(fl), fixed(s / fl, 2), "<= 1.50", met(s <= 1.5 * fl), reps});
    notes.push_back("4: one search for a missing entry point (a lookup of the plain name, then one pass over the "
                    "library's export table for \"_name@N\"; the mean of " + std::to_string(2 * lookups) +
                    " searches in one loaded library) costs " + fixed(per_lookup * 1e6, 1) + " us, so " +
                    fixed(per_lookup * 2 * count * 1000.0, 2) + " ms for the scan's " + std::to_string(2 * count) +
                    " searches; the inventory file " + difference(t_scan, t_bare) + "; the scan above the floor: " +
                    difference(t_scan, t_floor) + ", the rest of it the scan's own work per library "
                    "(folder walk, fault guard, entry-point calls, lists).");
}

// ---------------------------------------------------------------- 5 and 7: peak memory (native: /proc)
#if !defined(_WIN32)

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

// Runs in a process of its own: the peak above what the process held with the rendered frame in
// the host's image window.
int memory_child(const fs::path& work, int w, int h) {
    const fs::path dir = work / "memory";
    fs::create_directories(dir / "app");
    quiet_host q(folder_text(dir / "app"));
    use_host(q.host);
    render_into_window(q.host, w, h);
    const std::string pattern = folder_text(dir) + "QUENBRIXEL_0_%04d.txt";
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak becomes what the process holds now
        if (!reset.flush()) {
            std::printf("error cannot reset the peak (/proc/self/clear_refs)\n");
            return 1;
        }
    }
    long before = status_kb("VmRSS");
    tolvex::result_header written;
    if (tolvex::write_kept_result(&q.host, pattern.c_str(), 0, false, written) != 0) {
        std::printf("error write_kept_result failed\n");
        return 1;
    }
    long peak = status_kb("VmHWM");
    tolvex::host_app = nullptr;
    std::printf("before_kb %ld peak_kb %ld\n", before, peak);
    return 0;
}

// Runs "SELF MODE WORK ARGS" and reads its "before_kb N peak_kb M": the bytes above the start.
double child_peak(const std::string& self, const std::string& mode_and_work, const std::string& args) {
    const std::string command = "'" + self + "' " + mode_and_work + " " + args;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) fail("cannot run " + command);
    char line[256] = {};
    std::string out;
    while (std::fgets(line, sizeof line, p)) out += line;
    int status = pclose(p);
    long before = 0, peak = 0;
    if (status != 0 || std::sscanf(out.c_str(), "before_kb %ld peak_kb %ld", &before, &peak) != 2)
        fail("the memory measurement failed: " + out);
    return static_cast<double>(peak - before) * 1024.0;
}

void bench_memory(const std::string& self, const fs::path& work) {
    const int w = sizes.frame_width, h = sizes.frame_height;
    const double above =
        child_peak(self, "memory '" + work.string() + "'", std::to_string(w) + " " + std::to_string(h));
    const double data = static_cast<double>(w) * h * (4 + 4 + 12);
    add_row({"5", "peak memory keeping one " + size_text(w, h) + " frame", fixed(above / 1048576.0, 1) + " MB",
             "the frame's Z + image + real colour " + fixed(data / 1048576.0, 1) + " MB", fixed(above / data, 2),
             "<= 2.00", met(above <= 2 * data), 1});
}

// Runs in a process of its own: the peak above what the process held with the kept frames
// rendered, during the pass-through pass over them.
int pass_memory_child(const fs::path& work, const std::string& app, int frames, int w, int h) {
    const fs::path dir = work / "pass-memory";
    fs::create_directories(dir);
    window_bench b(app);
    b.run("setup", scene_setup("memory", frames, w, h, folder_text(dir)));
    b.run("render", "answer ok 0=0 1=-1 2=1\npress 17\n");
    b.choose_slot_1("Bench pass-through", false);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak becomes what the process holds now
        if (!reset.flush()) {
            std::printf("error cannot reset the peak (/proc/self/clear_refs)\n");
            return 1;
        }
    }
    const long before = status_kb("VmRSS");
    b.run("pass-through", effect_frames_to(frames - 1));
    std::printf("before_kb %ld peak_kb %ld\n", before, status_kb("VmHWM"));
    return 0;
}

void bench_pass_memory(const std::string& self, const fs::path& work) {
    const int frames = sizes.frames, w = sizes.width, h = sizes.height;
    const double above = child_peak(self, "pass-memory '" + work.string() + "'",
                                    std::to_string(frames) + " " + std::to_string(w) + " " + std::to_string(h));
    const double buffers = 3.0 * w * h * (4 + 4 + 12);
    add_row({"7", "peak memory of the pass over " + std::to_string(frames) + " kept " + size_text(w, h) + " frames",
             fixed(above / 1048576.0, 1) + " MB",
             "three frames' Z + image + real colour " + fixed(buffers / 1048576.0, 1) + " MB", fixed(above / buffers, 2),
             "<= 1.25", met(above <= 1.25 * buffers), 1});
}
#endif

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
#if !defined(_WIN32)
        if (argc == 5 && std::strcmp(argv[1], "memory") == 0)
            return memory_child(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        if (argc == 7 && std::strcmp(argv[1], "growth") == 0) {
            char app_folder[4096] = {};
            if (!tolvex::platform::host_app_folder(app_folder, static_cast<int>(sizeof app_folder))) fail("no application folder");
            return growth_child(argv[2], app_folder, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                std::max(1, std::atoi(argv[6])));
        }
        if (argc == 6 && std::strcmp(argv[1], "pass-memory") == 0) {
            char app_folder[4096] = {};
            if (!tolvex::platform::host_app_folder(app_folder, static_cast<int>(sizeof app_folder))) fail("no application folder");
            return pass_memory_child(argv[2], app_folder, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
        }
#endif
        if (argc < 2) {
            std::fprintf(stderr, "usage: tolvex_bench WORK-FOLDER [--reps N] [--quick] [--rows 1,2,...]\n"
                                 "       tolvex_bench memory WORK-FOLDER WIDTH HEIGHT\n"
                                 "       tolvex_bench pass-memory WORK-FOLDER FRAMES WIDTH HEIGHT\n"
                                 "       tolvex_bench growth WORK-FOLDER FRAMES WIDTH HEIGHT REPS\n");
            return 2;
        }
        int reps = 5;
        bool quick = false, reps_given = false;
        std::string rows; // the rows to run, "2,6"; every row when empty
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
                reps = std::atoi(argv[++i]);
                reps_given = true;
                if (reps < 1 || reps > 100) fail("--reps takes 1 to 100");
            } else if (std::strcmp(argv[i], "--quick") == 0) {
                quick = true;
            } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
                rows = argv[++i];
                if (rows.find_first_not_of("12345678,") != std::string::npos || rows.find_first_of("12345678") == std::string::npos)
                    fail("--rows takes row numbers 1 to 8, separated by commas");
            } else {
                fail(std::string("unknown option ") + argv[i]);
            }
        }
        char app_buffer[4096] = {};
        if (!tolvex::platform::host_app_folder(app_buffer, static_cast<int>(sizeof app_buffer))) fail("no application folder");
        if (quick) {
            sizes = quick_sizes;
            if (!reps_given) reps = 1;
        }
        const std::string app = app_buffer;
        const fs::path work = fs::absolute(argv[1]);
        fs::remove_all(work);
        fs::create_directories(work);
        const std::string scan_library = app + "bench-plugins" + sep + "BenchScan.dll";
        if (!fs::exists(scan_library)) fail("no " + scan_library);

        if (quick) std::printf("quick run: every benchmark on small sizes; its figures mean nothing\n");
        const std::string self = fs::absolute(argv[0]).string();
        const int window_reps = quick ? reps : std::max(3, reps);
        auto wanted = [&rows](char row) { return rows.empty() || rows.find(row) != std::string::npos; };
        if (wanted('1')) {
            std::printf("1/8 keeping and loading one %s frame ...\n", size_text(sizes.frame_width, sizes.frame_height).c_str());
            bench_keep_and_load(work, reps, true);
            bench_keep_and_load(work, reps, false);
        }
        if (wanted('2') || wanted('3')) {
            std::printf("2/8, 3/8 effectors over kept %s frames through the TOLVEX window ...\n",
                        size_text(sizes.width, sizes.height).c_str());
            bench_window(work, app, window_reps);
        }
        if (wanted('4')) {
            std::printf("4/8 the plug-in scan ...\n");
            bench_scan(work, scan_library, reps);
        }
#if defined(_WIN32)
        notes.push_back("5, 7 and 8: peak memory and the cost table are measured natively only.");
#else
        if (wanted('5')) {
            std::printf("5/8 peak memory ...\n");
            bench_memory(self, work);
        }
#endif
        if (wanted('6')) {
            std::printf("6/8 the host's rendering with the own effector ...\n");
            bench_own_effector(work, app, window_reps);
        }
#if !defined(_WIN32)
        if (wanted('7')) {
            std::printf("7/8 peak memory of the effector pass ...\n");
            bench_pass_memory(self, work);
        }
        // Last: its gigabytes of effected frames are written and removed after every other row.
        if (wanted('8')) {
            std::printf("8/8 how the effector pass's cost grows ...\n");
            bench_growth(self, work, quick ? reps : 3);
        }
#endif
        print_table();
        std::error_code ec;
        fs::remove_all(work, ec);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvex_bench: %s\n", e.what());
        return 1;
    }
}
