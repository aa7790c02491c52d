// 5 and 7: peak memory while keeping a frame and during the effector pass (native: /proc).
#if !defined(_WIN32)
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bench_host.h"
#include "measure.h"
#include "plain_files.h"
#include "rows.h"
#include "table.h"
#include "results/kept_result.h"

namespace bench {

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

// Runs "SELF MODE WORK ARGS..." and reads its "before_kb N peak_kb M": the bytes above the start.
double child_peak(const std::string& self, const std::string& mode, const fs::path& work,
                  const std::vector<std::string>& args) {
    std::vector<std::string> words = {self, mode, work.string()};
    words.insert(words.end(), args.begin(), args.end());
    const child_result child = run_child(words);
    long before = 0, peak = 0;
    if (child.status != 0 || std::sscanf(child.output.c_str(), "before_kb %ld peak_kb %ld", &before, &peak) != 2)
        fail("the memory measurement failed: " + child.output);
    return static_cast<double>(peak - before) * 1024.0;
}

void bench_memory(const std::string& self, const fs::path& work) {
    const int w = sizes.frame_width, h = sizes.frame_height;
    const double above =
        child_peak(self, "memory", work, {std::to_string(w), std::to_string(h)});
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
    const double above =
        child_peak(self, "pass-memory", work, {std::to_string(frames), std::to_string(w), std::to_string(h)});
    const double buffers = 3.0 * w * h * (4 + 4 + 12);
    add_row({"7", "peak memory of the pass over " + std::to_string(frames) + " kept " + size_text(w, h) + " frames",
             fixed(above / 1048576.0, 1) + " MB",
             "three frames' Z + image + real colour " + fixed(buffers / 1048576.0, 1) + " MB", fixed(above / buffers, 2),
             "<= 1.25", met(above <= 1.25 * buffers), 1});
}

} // namespace bench
#endif
