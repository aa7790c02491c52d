// 2 and 3: effectors over kept frames through the TOLVEX window, against plain file I/O and
// against rendering the frames.
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_host.h"
#include "measure.h"
#include "pipelined_floor.h"
#include "pass_figures.h"
#include "plain_files.h"
#include "rows.h"
#include "table.h"
#include "results/kept_result.h"

namespace bench {

void bench_window(const fs::path& work, const std::string& app, int reps) {
    const int frames = sizes.frames, w = sizes.width, h = sizes.height;
    const std::string count = std::to_string(frames), last = std::to_string(frames - 1), size = size_text(w, h);
    const fs::path frames_dir = work / "frames";
    fs::create_directories(frames_dir);
    const std::string folder = folder_text(frames_dir);
    window_bench b(app);
    b.run("setup", scene_setup("bench", frames, w, h, folder));
    // The demo's quality, as row 6 renders: what row 3's rendering costs (row 2's pass renders nothing).
    b.run("quality", "rendering quality " + std::to_string(sizes.own_quality) + "\n");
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
    // The floor at its best: the same durable work with the flushes and renames of frame n - 1 on a
    // second thread while frame n is read and written.
    const pass_files pass_work{folder, "QUENBRIXEL_0", "QUENBRIXEL_Eff0", frames, n, camera, bitmap};
    auto pipelined_floor = [&] { pipelined_durable_pass(pass_work); };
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
    pipelined_floor();
    unsynced_floor();
    {
        double load = 0, write = 0;
        direct_calls(load, write);
    }
    std::vector<double> t_pass, t_sequential, t_floor, t_pipelined, t_unsynced, t_load, t_write;
    for (int i = 0; i < reps; ++i) {
        t_pass.push_back(b.timed(pass_over_all, effect_all));
        t_floor.push_back(timed_floor(floor));
        t_pipelined.push_back(timed_floor(pipelined_floor));
        t_sequential.push_back(sequential_pass("pass-through, one step after the other", effect_all));
        t_unsynced.push_back(timed_floor(unsynced_floor));
        settle();
        double load = 0, write = 0;
        direct_calls(load, write);
        t_load.push_back(load);
        t_write.push_back(write);
    }
    const double pass = median(t_pass), fl = median(t_floor), pipelined = median(t_pipelined);
    const double sequential = median(t_sequential);
    add_row({"2", "\"Effectoring specified frame only\" 0-" + last + ", " + size + ", pass-through", ms(pass),
             "read kept + write effected files, flushed + renamed (header last) one frame behind on a second thread " +
                 ms(pipelined),
             fixed(pass / pipelined, 2), "<= 1.00", met(pass <= pipelined), reps});
    pass_per_frame("2", pass / frames);
    const double load = median(t_load), write = median(t_write);
    notes.push_back("2: per frame " + ms(pass / frames) + " through the window, " + ms(sequential / frames) +
                    " with the file work one step after the other on the host's thread; the floor " +
                    ms(pipelined / frames) + " with its flushes one frame behind on a second thread, " + ms(fl / frames) +
                    " on one thread (the pass " + fixed(pass / fl, 2) +
                    " of it), and the same reads and new files renamed without any flush " +
                    ms(median(t_unsynced) / frames) + " (the pass " + fixed(pass / median(t_unsynced), 2) +
                    " of it); load_kept_result and write_kept_result called directly on the same frames take " +
                    ms(load / frames) + " and " + ms(write / frames) + ".");

    // 3: re-running a real effector (Depth fog) over the kept frames against rendering them, and
    // against the same pass with its file work one step after the other.
    b.choose_slot_1("Depth fog", true);
    // every side once untimed (the rendering's came with the setup)
    b.run("Depth fog over " + count + " kept frames", effect_all);
    sequential_pass("Depth fog, one step after the other", effect_all);
    std::vector<double> t_render, t_effect, t_effect_sequential;
    for (int i = 0; i < reps; ++i) {
        t_render.push_back(b.timed("render " + count + " frames", render_all));
        t_effect.push_back(b.timed("Depth fog over " + count + " kept frames", effect_all));
        t_effect_sequential.push_back(sequential_pass("Depth fog, one step after the other", effect_all));
    }
    const double render = median(t_render), effect = median(t_effect), effect_sequential = median(t_effect_sequential);
    add_row({"3", "re-run Depth fog over " + count + " kept " + size + " frames", ms(effect),
             "rendering the " + count + " frames at the demo's quality (" + std::to_string(sizes.own_quality) + ") " +
                 ms(render),
             render >= effect ? fixed(render / effect, 2) + "x faster" : fixed(effect / render, 2) + "x slower",
             "(headline)", "", reps});
    pass_per_frame("3", effect / frames);
    add_row({"", "the same, file work one step after the other", ms(effect_sequential), "", fixed(effect / effect_sequential, 2),
             "< 1.00 (faster)", met(effect < effect_sequential)});
}

} // namespace bench
