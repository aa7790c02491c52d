// 8: how the effector pass's cost grows with the frames and the pixels (native: each pass in a
// process of its own).
#if !defined(_WIN32)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_host.h"
#include "measure.h"
#include "plain_files.h"
#include "rows.h"
#include "table.h"

namespace bench {

// Runs in a process of its own (the controller keeps its plug-in lists for the life of a process,
// as a host runs one host application): the pass-through pass over frames kept frames of w x h,
// each a copy of one rendered frame's files (written as many times, read as often). After an
// untimed pass it says "ready", then times reps passes for every line its parent sends, one
// "seconds S" line each, until its input ends.
int growth_child(const fs::path& work, const std::string& app, int frames, int w, int h, int reps) {
    const fs::path dir = work / ("growth-" + std::to_string(frames) + "-" + size_text(w, h));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string folder = folder_text(dir);
    {
        window_bench b(app);
        b.run("setup", scene_setup("growth", frames, w, h, folder));
        b.run("render frame 0", "answer ok 0=0 1=-1 2=0\npress 17\n");
        durable = false; // the copies are written in place, flushed before the first timed pass
        for (const char* suffix : result_suffixes) {
            const std::vector<char> bytes = read_all(folder + frame_name("QUENBRIXEL_0", 0, suffix));
            for (int f = 1; f < frames; ++f) write_bytes(folder + frame_name("QUENBRIXEL_0", f, suffix), bytes.data(), bytes.size());
        }
        durable = true;
        b.choose_slot_1("Bench pass-through", false);
        const std::string pass = effect_frames_to(frames - 1);
        b.run("pass-through", pass); // untimed first
        std::printf("ready\n");
        std::fflush(stdout);
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            for (int i = 0; i < reps; ++i) std::printf("seconds %.6f\n", b.timed("pass-through", pass));
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    return 0;
}

namespace {

// One pass of the cost table: a child process that times its pass when asked. Its input closed,
// it removes its frames and ends.
class growth_process {
public:
    growth_process(const std::string& self, const fs::path& work, int frames, int w, int h) {
        int to[2], from[2];
        if (::pipe2(to, O_CLOEXEC) != 0) fail("no pipe for a pass of the cost table");
        if (::pipe2(from, O_CLOEXEC) != 0) {
            ::close(to[0]);
            ::close(to[1]);
            fail("no pipe for a pass of the cost table");
        }
        const std::string args[] = {self, "growth", work.string(), std::to_string(frames), std::to_string(w),
                                    std::to_string(h), "1"};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(self.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        to_ = ::fdopen(to[1], "w");
        from_ = ::fdopen(from[0], "r");
        if (pid_ < 0 || !to_ || !from_) {
            end();
            fail("cannot start a pass of the cost table");
        }
    }
    ~growth_process() { end(); }
    growth_process(const growth_process&) = delete;
    growth_process& operator=(const growth_process&) = delete;

    void wait_ready() {
        if (read_line().rfind("ready", 0) != 0) fail("a pass of the cost table did not start");
    }
    double timed_pass() {
        if (std::fputs("pass\n", to_) < 0 || std::fflush(to_) != 0) fail("a pass of the cost table ended early");
        double seconds = 0;
        if (std::sscanf(read_line().c_str(), "seconds %lf", &seconds) != 1) fail("a pass of the cost table failed");
        return seconds;
    }

private:
    std::string read_line() {
        char line[256];
        // the host's own lines are kept, not printed: only the protocol's reach here
        while (std::fgets(line, sizeof line, from_))
            if (std::strncmp(line, "ready", 5) == 0 || std::strncmp(line, "seconds", 7) == 0) return line;
        return {};
    }
    void end() {
        if (to_) std::fclose(std::exchange(to_, nullptr));
        if (from_) {
            char line[256];
            while (std::fgets(line, sizeof line, from_)) {
            }
            std::fclose(std::exchange(from_, nullptr));
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(std::exchange(pid_, -1), &status, 0);
        }
    }
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

// Half the width of the distribution-free ~95% interval of the median of v (its order statistics
// n/2 -+ 0.98 sqrt(n)): with few repetitions their half range, narrowing as they grow.
double median_noise(std::vector<double> v) {
    if (v.size() < 2) return 0;
    std::sort(v.begin(), v.end());
    const double n = static_cast<double>(v.size()), reach = 0.98 * std::sqrt(n);
    const long low = std::max(0L, static_cast<long>(std::floor(n / 2 - reach)));
    const long high = std::min(static_cast<long>(v.size()) - 1, static_cast<long>(std::ceil(n / 2 + reach)) - 1);
    return (v[static_cast<size_t>(high)] - v[static_cast<size_t>(low)]) / 2;
}

struct cell {
    int frames, w, h;
    std::vector<double> runs;
    double seconds = 0, noise = 0; // the whole pass: median and its noise
};

// The line through a size's first and last pass: its parts and how far the noise moves them.
struct line_fit {
    double per_frame, per_frame_noise, fixed_part, fixed_noise;
};
line_fit fit(const cell& a, const cell& z) {
    const double span = z.frames - a.frames;
    const double per_frame = (z.seconds - a.seconds) / span;
    return {per_frame, (a.noise + z.noise) / span, a.seconds - per_frame * a.frames,
            a.noise + (a.frames / span) * (a.noise + z.noise)};
}

// The fits count as settled when the noise of every slope is below this share of it and that of
// every fixed part below this share of the size's first pass; more rounds are run until they are,
// up to the cap.
constexpr double settled_share = 0.05;
constexpr int most_rounds = 60;
constexpr double most_seconds = 75;

} // namespace

// The pass-through pass at three frame counts of width x height and of four times the pixels, ms
// per frame. Every pass lives in a process of its own for the whole row, and the six are timed in
// turn, round after round, until the lines' fits settle.
void bench_growth(const std::string& self, const fs::path& work, int reps) {
    std::vector<cell> cells;
    for (const int scale : {1, 2})
        for (const int frames : sizes.growth_frames) cells.push_back({frames, sizes.width * scale, sizes.height * scale, {}});
    std::vector<std::unique_ptr<growth_process>> passes;
    for (const cell& c : cells) passes.push_back(std::make_unique<growth_process>(self, work, c.frames, c.w, c.h));
    for (auto& p : passes) p->wait_ready();
    const int least_rounds = reps <= 1 ? 1 : std::max(reps, 5);
    const int rounds_cap = reps <= 1 ? 1 : most_rounds;
    auto settled = [&] {
        for (size_t i = 0; i < cells.size(); i += 3) {
            const line_fit f = fit(cells[i], cells[i + 2]);
            if (f.per_frame <= 0 || f.per_frame_noise > settled_share * f.per_frame ||
                f.fixed_noise > settled_share * cells[i].seconds)
                return false;
        }
        return true;
    };
    const auto start = clock_type::now();
    int rounds = 0;
    bool stable = false;
    while (rounds < rounds_cap) {
        for (size_t i = 0; i < cells.size(); ++i) cells[i].runs.push_back(passes[i]->timed_pass());
        ++rounds;
        for (cell& c : cells) {
            c.seconds = median(c.runs);
            c.noise = median_noise(c.runs);
        }
        stable = rounds > 1 && settled();
        if (rounds >= least_rounds && (stable || seconds_since(start) > most_seconds)) break;
    }
    const double measured = seconds_since(start);
    passes.clear();
    char head[200];
    std::snprintf(head, sizeof head, "   frames    %6d  %6d  %6d   fixed + per frame (line through the first and last)",
                  sizes.growth_frames[0], sizes.growth_frames[1], sizes.growth_frames[2]);
    const std::string settling =
        rounds < 2 ? "" : stable ? "; the lines' fits settled: their noise below " + fixed(settled_share * 100, 0) + "%"
                                 : "; the lines' fits did not settle below " + fixed(settled_share * 100, 0) +
                                       "% noise within the row's " + fixed(measured, 0) + " s";
    growth_lines.push_back("8: the pass-through pass over kept frames that are copies of one, ms per frame (medians of " +
                           std::to_string(rounds) + (rounds == 1 ? " run" : " runs in turn") + " after an untimed one" + settling +
                           (rounds > 1 ? "; the noise: half the ~95% interval of the median)" : ")"));
    growth_lines.push_back(head);
    // Whether a middle pass lies off its line beyond the noise, on it within a noise small enough
    // to tell, or neither can be told.
    bool off_line = false, on_line = true;
    double slope[2] = {}, slope_noise[2] = {};
    for (size_t i = 0; i < cells.size(); i += 3) {
        const cell &a = cells[i], &m = cells[i + 1], &z = cells[i + 2];
        // The line through the first and the last pass; the middle one should lie on it.
        const line_fit f = fit(a, z);
        const double at = static_cast<double>(m.frames - a.frames) / (z.frames - a.frames);
        const double on_the_line = a.seconds + at * (z.seconds - a.seconds);
        // how far the middle pass may lie from the line by the noise alone
        const double noise = m.noise + (1 - at) * a.noise + at * z.noise;
        const double off = std::abs(m.seconds - on_the_line);
        if (off > noise && off > 0.15 * on_the_line) off_line = true;
        if (off > noise || noise > 0.15 * on_the_line) on_line = false;
        slope[i / 3] = f.per_frame;
        slope_noise[i / 3] = f.per_frame_noise;
        // the fixed part is a difference: within the noise when the line's ends do not tell it from 0
        // with one run each there is no noise: the figures alone
        auto with_noise = [&](double value, double value_noise, int decimals, const char* unit) {
            return fixed(value * 1e3, decimals) + unit +
                   (rounds > 1 ? " (noise " + fixed(value_noise * 1e3, decimals) + ")" : "");
        };
        const std::string fixed_text =
            std::abs(f.fixed_part) <= f.fixed_noise ? "~0 ms (within the noise, " + fixed(f.fixed_noise * 1e3, 0) + ")"
            : f.fixed_part < 0                     ? std::string("none (the line below 0 at no frames") +
                                         (rounds > 1 ? ", beyond the noise)" : ")")
                                                   : with_noise(f.fixed_part, f.fixed_noise, 0, " ms");
        const std::string slope_text = f.per_frame > f.per_frame_noise
                                           ? with_noise(f.per_frame, f.per_frame_noise, 2, " ms per frame")
                                           : "no cost per frame beyond the noise";
        char line[320];
        std::snprintf(line, sizeof line, "   %9s %6.1f  %6.1f  %6.1f   %s + %s", size_text(a.w, a.h).c_str(),
                      a.seconds / a.frames * 1e3, m.seconds / m.frames * 1e3, z.seconds / z.frames * 1e3,
                      fixed_text.c_str(), slope_text.c_str());
        growth_lines.push_back(line);
    }
    const bool any_noise = std::any_of(cells.begin(), cells.end(), [](const cell& c) { return c.noise > 0; });
    std::string verdict;
    if (!any_noise) {
        verdict = "one run each gives no noise to judge by: no verdict on how the cost grows.";
    } else {
        verdict = off_line  ? "a middle pass lies off its line by more than 15% and beyond the noise: "
                              "the cost does not grow linearly here"
                  : on_line ? "the middle passes lie on the lines through the first and last within a noise below "
                              "15%: the cost grows linearly with the frames"
                            : "no middle pass lies off its line by more than 15% beyond the noise, nor on it within a "
                              "noise below 15%: nothing is told of how the cost grows with the frames";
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
