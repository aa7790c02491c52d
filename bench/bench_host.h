// The reference host as the benchmarks drive it: a quiet host application, the TOLVEX window
// through host scripts, and the scripts' common steps.
#pragma once
#include <cstdlib>
#include <string>

#include "core/renderer.h" // before host_application.h, whose rendering header needs it
#include "core/host_application.h"
#include "front/script_runner.h"

namespace bench {

using namespace reference_host;

// The host's lines are kept, not printed.
struct quiet_host {
    interaction io;
    host_application host;
    explicit quiet_host(const std::string& app) : io(), host((io.quiet = true, app), io) {}
};

// The library's file work one step after the other, on the host's thread (as before it had a
// worker thread), for as long as this lives: the switch reaches TOLVEX.dll through its environment.
struct sequential_file_work {
    sequential_file_work();
    ~sequential_file_work();
    sequential_file_work(const sequential_file_work&) = delete;
    sequential_file_work& operator=(const sequential_file_work&) = delete;
};

// The controller's globals for calls into the library itself.
void use_host(host_application& host);
// A rendered frame of w x h with Z and real colour in the host's image window.
void render_into_window(host_application& host, int w, int h);

// The TOLVEX window of a host application, driven by host scripts.
struct window_bench {
    quiet_host q;
    script_runner runner;
    explicit window_bench(const std::string& app);

    // Runs the script; a status other than ok fails the benchmark with the host's lines.
    void run(const std::string& what, const std::string& script);
    // The seconds the script takes, after settle().
    double timed(const std::string& what, const std::string& script);
    // The effector popup's item whose text starts with name.
    int effector_item(const std::string& name);
    // The effector slot (1 to 10) gets the effector, and its settings made by TOLVEX (has_dialog:
    // the effector's own dialog, confirmed as it stands).
    void choose_slot(int slot, const std::string& name, bool has_dialog);
    void choose_slot_1(const std::string& name, bool has_dialog) { choose_slot(1, name, has_dialog); }
};

// A scene of frames kept frames of w x h in animation mode, section 0 working in folder (given in
// its record: no picker answers on win32, where it is the system's dialog).
std::string scene_setup(const std::string& name, int frames, int w, int h, const std::string& folder);
// "Effectoring specified frame only" over frames 0 to last.
std::string effect_frames_to(int last);
// "stem_NNNNsuffix"
std::string frame_name(const char* stem, int frame, const char* suffix);
inline constexpr const char* result_suffixes[] = {".txt", ".z", ".i", ".r", ".shdcmr", "_c.bmp"};

} // namespace bench
