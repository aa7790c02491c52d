// The host-script interpreter of the reference host (commands in docs/host-scripts.md).
#pragma once
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/renderer.h" // before host_application.h, whose rendering header needs it
#include "core/host_application.h"
#include "front/script_text.h"
#include "front/window_services_impl.h"

namespace reference_host {

// Exit statuses of a run.
enum run_status : int {
    status_ok = 0,
    status_failed = 1,       // a failed expect, a script error or a failed command
    status_unanswered = 2,   // a question, dialog or picker without a fitting answer
    status_answers_left = 3, // answers queued but never used
    status_aborted = 4,      // a command ended with TOLVEX's "Aborted(TOLVEX)" that the script did not expect
    status_usage = 2,        // tolvex-host's own command line not understood; no script ran
};

class script_pickers;

class script_runner {
public:
    // The host must outlive the runner. The runner makes a scene when the host has none.
    explicit script_runner(host_application& host);
    ~script_runner(); // closes the window
    script_runner(const script_runner&) = delete;
    script_runner& operator=(const script_runner&) = delete;

    // Runs a whole script: every line is checked first, then run in order. Answers the status.
    int run(std::istream& in, const std::string& script_name = "script");
    int run_lines(const std::vector<script_line>& lines, const std::string& script_name = "script");

    // The command words a script may use (docs/host-scripts.md has each with its arguments).
    static std::vector<std::string> command_words();

    // A script path as the host uses it: $APP expanded, relative to the application folder,
    // '/' turned into the platform separator.
    std::string resolve_path(const std::string& path) const;

    // The open plug-in window (null when none) and its component.
    window_services_impl* window() { return services_.get(); }
    window_interface* window_component() { return window_.get(); }
    void close_window();

    struct failure {
        int status;
        std::string text;
    };

private:
    struct command;
    using handler = void (script_runner::*)(const command&, bool run);
    struct command_entry {
        const char* word;
        handler run_command;
    };
    static const std::vector<command_entry>& command_table();
    // Checks a line (run false) or runs it: the handler of its command word does either.
    void execute(const script_line& line, bool run);
    void do_echo(const command& a, bool run);
    void do_language(const command& a, bool run);
    void do_host_version(const command& a, bool run);
    void do_scene(const command& a, bool run);
    void scene_new(const command& a, bool run);
    void scene_section_record(const command& a, bool run);
    void do_camera(const command& a, bool run);
    void do_frame(const command& a, bool run);
    void do_shape(const command& a, bool run);
    void do_window(const command& a, bool run);
    void do_press(const command& a, bool run);
    void do_choose(const command& a, bool run); // choose and menu
    void do_at_frame(const command& a, bool run);
    void do_at_update(const command& a, bool run);
    void do_answer(const command& a, bool run);
    void do_rendering(const command& a, bool run);
    void do_host_render(const command& a, bool run);
    void do_render(const command& a, bool run);
    void do_trace(const command& a, bool run);
    void do_notify(const command& a, bool run);
    void do_show(const command& a, bool run);
    void show_item(const command& a, bool run);  // control, dialog
    void show_state(const command& a, bool run); // scene, rendering, window
    void do_expect(const command& a, bool run);
    void expect_lines(const command& a, bool run); // message, not-message, box, not-box
    void expect_file(const command& a, bool run);  // file, no-file
    void expect_control(const command& a, bool run);
    void expect_count(const command& a, bool run);
    void do_snapshot(const command& a, bool run);
    void do_delete(const command& a, bool run);          // delete and replace-with-file
    scene_impl& need_scene();                            // fails when there is no scene
    window_services_impl& need_window();                 // fails when no window is open
    void run_hooked(const script_line& line, int frame); // an at-frame command
    void install_hooks();
    void open_window(int plugin_id, std::optional<window_rect> rect);
    void check_deferred();

    host_application& host_;
    std::string name_;
    std::unique_ptr<window_services_impl> services_;
    ref_ptr<window_interface> window_;
    std::unique_ptr<script_pickers> pickers_;
    window_rect initial_rect_{40, 60, 240, 200};
    struct frame_command {
        int frame;
        script_line line;
    };
    std::vector<frame_command> at_frame_;
    // Commands of at-update, by the image window update count at which they run.
    std::vector<frame_command> at_update_;
    std::optional<failure> deferred_;
    bool expects_abort_ = false; // the script has an expect message for "Aborted(TOLVEX)"
};

} // namespace reference_host
