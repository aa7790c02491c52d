// 8: how the effector pass's cost grows with the frames and the pixels (native: each pass in a
// process of its own).
#if !defined(_WIN32)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_host.h"
#include "measure.h"
#include "plain_files.h"
#include "rows.h"
#include "table.h"

namespace bench {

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

} // namespace bench
#endif
