/*
 * Small helpers the benchmark rows share to drive the TOLVEX window through script text. A
 * window_bench owns the host and a script runner; run feeds a script to the runner and ends in
 * fail on a bad status, and timed and choose_slot both go through it. The free functions only
 * build script text or file names, except use_host and render_into_window, which act on a host
 * directly.
 */
#include "bench_host.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "core/text_codec.h"
#include "front/script_text.h"
#include "measure.h"
#include "tolvex/core/state.h"

namespace bench {

#if defined(_WIN32)
sequential_file_work::sequential_file_work() { _putenv_s("TOLVEX_WORKER_THREADS", "0"); }
// In the Microsoft C runtime an empty value removes the variable, as unsetenv does below.
sequential_file_work::~sequential_file_work() { _putenv_s("TOLVEX_WORKER_THREADS", ""); }
#else
sequential_file_work::sequential_file_work() { ::setenv("TOLVEX_WORKER_THREADS", "0", 1); }
sequential_file_work::~sequential_file_work() { ::unsetenv("TOLVEX_WORKER_THREADS"); }
#endif

void use_host(host_application& host) {
    // The pointer is borrowed: callers set host_app back to nullptr when they are done, and the
    // host must outlive the calls between.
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

// q is declared before runner, so it is built first; the comma expression then loads the plug-ins
// before the runner receives the host.
window_bench::window_bench(const std::string& app) : q(app), runner((q.host.load_plugins(), q.host)) {}

void window_bench::run(const std::string& what, const std::string& script) {
    std::istringstream in(script);
    std::vector<script_line> lines = read_script(in);
    int status = runner.run_lines(lines, "bench (" + what + ")");
    if (status != status_ok) {
        // The host is quiet, so its kept messages, boxes and any unanswered question are the only
        // clue to what stopped the script.
        std::string lines_text;
        for (auto& m : q.io.messages()) lines_text += "\n  [message] " + m;
        for (auto& b : q.io.boxes()) lines_text += "\n  [box] " + b;
        if (q.io.has_unanswered()) lines_text += "\n  " + q.io.unanswered().text;
        fail(what + ": status " + std::to_string(status) + lines_text);
    }
}

double window_bench::timed(const std::string& what, const std::string& script) {
    // Qualified, because the member of the same name hides the namespace's function.
    return bench::timed([&] { run(what, script); });
}

int window_bench::effector_item(const std::string& name) {
    const control_record* popup = runner.window() ? runner.window()->find(12) : nullptr;
    // fail must not return: popup is dereferenced next.
    if (!popup) fail("no effector popup");
    std::vector<std::string> items = popup->item_list();
    for (size_t i = 0; i < items.size(); ++i) {
        std::string item = plugin_to_utf8(items[i].c_str());
        // The first item starting with name wins, and its zero-based index is what "choose 12"
        // takes.
        if (item.compare(0, name.size(), name) == 0) return static_cast<int>(i);
    }
    fail("the effector popup has no " + name + " (is it in the plug-ins folder?)");
}

void window_bench::choose_slot(int slot, const std::string& name, bool has_dialog) {
    // Control 11 is the slot popup (item 0 is slot 1), 12 the slot's effector, 13 its settings.
    run("choose " + name, "choose 11 " + std::to_string(slot - 1) + "\nchoose 12 " + std::to_string(effector_item(name)) +
                              "\nanswer yes\n" + (has_dialog ? "answer ok\n" : "") + "press 13\n");
}

std::string scene_setup(const std::string& name, int frames, int w, int h, const std::string& folder) {
    const std::string n = std::to_string(frames);
    // Frames count from 0: with frames=10, field 7 gets 10 and field 10 gets 9.
    return "scene new " + name + " frames=" + n + " rate=30 size=" + size_text(w, h) +
           " real-color=on keep-z=on\nscene section-record 0 folder=" + reference_host::script_quoted(folder) +
           "\nwindow open\nanswer ok 0=1 7=" + n + " 9=0 10=" + std::to_string(frames - 1) + " 16=0 18=0 23=0\nmenu 22 0\n";
}

std::string effect_frames_to(int last) { return "answer ok 0=0 1=0 2=" + std::to_string(last) + " 3=0 4=0\npress 20\n"; }

std::string frame_name(const char* stem, int frame, const char* suffix) {
    char name[96];
    // Frame 12 of stem "a" with ".i" gives "a_0012.i"; a name beyond 95 characters is cut.
    std::snprintf(name, sizeof name, "%s_%04d%s", stem, frame, suffix);
    return name;
}

} // namespace bench
