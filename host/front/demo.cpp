// tolvex-host demo.
#include "front/demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "core/image_files.h"
#include "core/renderer.h" // before host_application.h, whose rendering header needs it
#include "core/host_application.h"
#include "core/text_codec.h"
#include "front/bitmap_font.h"
#include "front/script_runner.h"
#include "front/script_text.h"
#include "front/svg_snapshot.h"
#include "tolvex/platform/platform.h"

namespace reference_host {

namespace fs = std::filesystem;

namespace {

constexpr int max_frames = 1000;
constexpr int min_side = 8, max_side = 4096;
constexpr int sheet_columns = 6;
constexpr int sheet_thumb_width = 160;
// Marks a folder as the demo's own, so that only such a folder is ever replaced or removed.
constexpr const char* marker_name = ".tolvex-demo";
// Paths the plug-ins keep in 260-byte buffers; the longest file name the demo adds to the work folder.
constexpr size_t plugin_path_limit = 255;
constexpr size_t longest_work_name = 24; // QUENBRIXEL_Eff0_0000.txt

const char* const movie0_name = "section0-depth-fog.mov";
const char* const movie1_name = "section1-glow-colour-grade.mov";
// Section 0's comparison with section 1, in section 0's work folder.
const char* const comparison_movie_name = "QUENBRIXEL_Cmp0_1_SideBySide.mov";

// Control ids of the TOLVEX window: section s row starts at 16 + 9s.
constexpr int layout_button = 7;
constexpr int slot_popup = 11, effector_popup = 12, effector_setting_button = 13;
// Depth fog's density after the demo changes it (the sample effector's own is 0.08).
const char* const new_fog_density = "0.12";
constexpr int section_button(int s) { return 16 + 9 * s; }
constexpr int render_button(int s) { return 17 + 9 * s; }
constexpr int exe_button(int s) { return 20 + 9 * s; }
constexpr int settings_button(int s) { return 22 + 9 * s; }
constexpr int movie_button(int s) { return 23 + 9 * s; }
// The widest and tallest layout shows every control.
constexpr int full_width = 422, full_height = 179;

std::string fixed(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

std::string padded(const std::string& s, size_t width, bool right) {
    if (s.size() >= width) return s;
    std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

bool parse_size_word(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return parse_int(text.substr(0, x), width) && parse_int(text.substr(x + 1), height);
}

std::string with_separator(std::string folder) {
    if (folder.empty() || folder.back() != tolvex::platform::path_separator) folder += tolvex::platform::path_separator;
    return folder;
}

bool is_demo_folder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / marker_name, ec);
}

// What failed, for the user.
struct demo_failure {
    std::string text;
    int status = status_failed;
};

[[noreturn]] void failed(const std::string& text) { throw demo_failure{text, status_failed}; }

std::string size_text(uintmax_t bytes) {
    if (bytes >= 1024ull * 1024ull) return fixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 1) + " MB";
    if (bytes >= 1024ull) return fixed(static_cast<double>(bytes) / 1024.0, 1) + " kB";
    return std::to_string(bytes) + " bytes";
}

uintmax_t folder_bytes(const fs::path& folder) {
    uintmax_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code size_ec;
        if (it->is_regular_file(size_ec)) {
            uintmax_t n = it->file_size(size_ec);
            if (!size_ec) total += n;
        }
    }
    return total;
}

// Two kept frames removed and one cut short, as an interrupted render leaves them: frames n/3 and
// n/3 + 1 and the last one, as far as they are distinct frames.
std::vector<int> interrupted_frames(int frame_count) {
    std::vector<int> frames;
    for (int f : {frame_count / 3, frame_count / 3 + 1, frame_count - 1})
        if (f < frame_count && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
    return frames;
}

// A text of one or more lines, each indented by two blanks.
std::string indented(const std::string& text) {
    std::string s = "  ";
    for (char c : text) s += c == '\n' ? std::string("\n  ") : std::string(1, c);
    return s;
}

std::string frame_list(const std::vector<int>& frames) {
    std::string s;
    for (int f : frames) s += (s.empty() ? "" : ", ") + std::to_string(f);
    return s.empty() ? "none" : s;
}

// One timed pass of the summary table.
struct pass_record {
    std::string name;
    int frames = 0;
    double seconds = 0;
};

class demo_run {
public:
    demo_run(host_application& host, const demo_options& options, const fs::path& partial, const fs::path& final_dir)
        : host_(host), options_(options), partial_(partial), final_(final_dir), runner_(host) {
        work_ = with_separator(utf8_path(partial_ / "work"));
        // The host's rendering progress: every frame the host renders is counted and shown.
        std::function<void(int)> inner = host_.on_render_frame;
        host_.on_render_frame = [this, inner](int frame) {
            ++frames_rendered_;
            rendered_.push_back(frame);
            if (showing_progress_) {
                std::printf(" %d", frame);
                std::fflush(stdout);
            }
            if (inner) inner(frame);
        };
    }

    void run();
    const std::vector<pass_record>& passes() const { return passes_; }
    const std::vector<int>& sheet_frames() const { return sheet_frames_; }
    std::string summary() const;

private:
    void step(const std::string& what, const std::string& script);
    double timed_step(const std::string& what, const std::string& script);
    void say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    std::string host_lines_since(size_t messages, size_t boxes) const;
    int effector_item(const std::string& name);
    void choose_effector(int slot, const std::string& name);
    std::string section_record_line(int section, const fs::path& movie) const;
    std::string header(int section, bool effected, int frame) const;
    void expect_results(int section, bool effected, const char* what);
    void expect_movie(const fs::path& movie, const char* what);
    void render_what_needs_it(const fs::path& movie0);
    std::vector<int> frames_effected_again(size_t from, std::vector<std::string>* reasons) const;
    void compare_sections();
    std::string difference_text() const;
    void write_contact_sheet(const fs::path& path);

    host_application& host_;
    const demo_options& options_;
    fs::path partial_, final_;
    std::string work_;
    script_runner runner_;
    std::vector<pass_record> passes_;
    std::vector<int> sheet_frames_;
    // The pictures the comparison showed, frame by frame, and its summary's figures.
    std::vector<std::vector<pixel_rgba>> compared_;
    double differing_percent_ = 0;
    int largest_difference_ = 0;
    int frames_rendered_ = 0;
    int renders_needed_ = 0;    // the frames "check kept frames" listed
    std::vector<int> rendered_; // the frames the host rendered, in order
    bool showing_progress_ = false;
    int step_number_ = 0;
};

std::string demo_run::host_lines_since(size_t messages, size_t boxes) const {
    const interaction& io = host_.io();
    std::string s;
    for (size_t i = messages; i < io.messages().size(); ++i) s += "\n  [message] " + io.messages()[i];
    for (size_t i = boxes; i < io.boxes().size(); ++i) s += "\n  [box] " + io.boxes()[i];
    return s;
}

// Runs script lines through the host's interpreter; a failed command, a missing answer or an
// answer left over ends the demo with the host's lines of this step.
void demo_run::step(const std::string& what, const std::string& script) {
    interaction& io = host_.io();
    size_t messages = io.messages().size(), boxes = io.boxes().size();
    std::istringstream in(script);
    int status = status_failed;
    try {
        std::vector<script_line> lines = read_script(in);
        status = runner_.run_lines(lines, "demo (" + what + ")");
    } catch (const script_error& e) {
        failed(what + ": " + e.what());
    }
    if (status == status_ok) return;
    std::string reason;
    if (status == status_unanswered) {
        reason = io.unanswered().text;
    } else if (status == status_answers_left) {
        reason = "the window did not ask what the demo expected (answers left unused)";
    } else {
        reason = "a command failed (see above)";
    }
    throw demo_failure{what + ": " + reason + host_lines_since(messages, boxes), status};
}

double demo_run::timed_step(const std::string& what, const std::string& script) {
    auto start = std::chrono::steady_clock::now();
    step(what, script);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The item of the effector popup that shows the plug-in: its name, or its name followed by a
// note in brackets ("Colour grade(no-support to TOLVEX)").
int demo_run::effector_item(const std::string& name) {
    window_services_impl* w = runner_.window();
    const control_record* popup = w ? w->find(effector_popup) : nullptr;
    if (!popup) failed("the TOLVEX window has no effector popup");
    std::vector<std::string> items = popup->item_list();
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string item = plugin_to_utf8(items[i].c_str());
        if (item == name || (item.compare(0, name.size(), name) == 0 && item.size() > name.size() && item[name.size()] == '('))
            return static_cast<int>(i);
        list += (list.empty() ? "" : ", ") + script_quoted(item);
    }
    failed("the effector \"" + name + "\" is not installed in " + host_.app_folder() + "plugins (the effector popup lists " +
           list + ")");
}

// Slot (0-based) gets the effector, then "Effector Setting" creates its settings: the window asks
// whether TOLVEX may make them (yes), then the effector's own dialog (confirmed as it stands).
void demo_run::choose_effector(int slot, const std::string& name) {
    int item = effector_item(name);
    step("slot " + std::to_string(slot + 1) + ": " + name,
         "choose " + std::to_string(slot_popup) + " " + std::to_string(slot) + "\n" +
             "choose " + std::to_string(effector_popup) + " " + std::to_string(item) + "\n" +
             "answer yes\nanswer ok\n" +
             "press " + std::to_string(effector_setting_button) + "\n" +
             "expect control " + std::to_string(effector_popup) + " value " + std::to_string(item) + "\n");
}

// The host command that makes section s's record name the work folder and the movie file.
std::string demo_run::section_record_line(int section, const fs::path& movie) const {
    return "scene section-record " + std::to_string(section) + " folder=" + script_quoted(work_) +
           " movie=" + script_quoted(utf8_path(movie)) + "\n";
}

std::string demo_run::header(int section, bool effected, int frame) const {
    char name[64];
    std::snprintf(name, sizeof name, effected ? "QUENBRIXEL_Eff%d_%04d.txt" : "QUENBRIXEL_%d_%04d.txt", section, frame);
    return work_ + name;
}

void demo_run::expect_results(int section, bool effected, const char* what) {
    for (int f = 0; f < options_.frames; ++f) {
        std::string h = header(section, effected, f);
        std::string stem = h.substr(0, h.size() - 4);
        std::error_code ec;
        for (const std::string& p : {h, stem + ".z", stem + ".i", stem + ".r"})
            if (!fs::is_regular_file(host_path(p), ec))
                failed(std::string(what) + ": frame " + std::to_string(f) + " of section " + std::to_string(section) +
                       " was not kept (" + p + " is missing)");
    }
}

void demo_run::expect_movie(const fs::path& movie, const char* what) {
    std::error_code ec;
    if (!fs::is_regular_file(movie, ec) || fs::file_size(movie, ec) == 0)
        failed(std::string(what) + ": the movie " + utf8_path(movie) + " was not made");
    int frames = host_.scene() ? host_.scene()->rendering().movie_frames() : 0;
    if (frames != options_.frames)
        failed(std::string(what) + ": the movie " + utf8_path(movie) + " got " + std::to_string(frames) + " of " +
               std::to_string(options_.frames) + " frames");
}

void demo_run::run() {
    const int n = options_.frames;
    const std::string size = std::to_string(options_.width) + "x" + std::to_string(options_.height);
    const fs::path movie0 = partial_ / movie0_name, movie1 = partial_ / movie1_name;
    const int total_steps = 9;
    auto heading = [&](const std::string& text) {
        char number[32];
        std::snprintf(number, sizeof number, "[%d/%d] ", ++step_number_, total_steps);
        say(number + text);
    };

    heading("The TOLVEX window in the reference host, the built-in animated scene (" + std::to_string(n) + " frames, " +
            std::to_string(options_.width) + " x " + std::to_string(options_.height) + ", real colour)");
    std::error_code ec;
    fs::create_directories(host_path(work_), ec);
    if (ec) failed("cannot make the work folder " + work_ + ": " + ec.message());
    // Section 0's work folder and movie file come with the scene, in its section record, as a
    // scene file carries them: no picker comes up.
    step("open the window", "scene new demo frames=" + std::to_string(n) + " rate=30 size=" + size +
                                " real-color=on keep-z=on\n" + section_record_line(0, movie0) + "rendering quality " +
                                std::to_string(options_.quality) + "\nwindow open\n");
    for (const char* name : {"Depth fog", "Glow", "Colour grade"}) effector_item(name);

    heading("Section 0: animation of " + std::to_string(n) + " frames, its work folder and movie file");
    // Section settings (the "Action" button's first menu item): animation, N frames; the values go
    // to the scene's animation settings. The folder and movie file stay those of the record.
    step("section 0 settings",
         "answer ok 0=1 7=" + std::to_string(n) + " 9=0 10=" + std::to_string(n - 1) + " 16=0 23=0\n" +
             "menu " + std::to_string(settings_button(0)) + " 0\n" +
             "expect control " + std::to_string(movie_button(0)) + " label " + script_quoted(movie0_name) + "\n");
    if (!host_.scene() || host_.scene()->get_frame_count() != n)
        failed("section 0 settings: the scene did not get " + std::to_string(n) + " frames");

    heading("Rendering all " + std::to_string(n) + " frames into section 0, each kept");
    std::printf("  host rendering frame");
    std::fflush(stdout);
    showing_progress_ = true;
    double render_seconds = 0;
    try {
        render_seconds = timed_step("render section 0", "answer ok 0=0 1=-1 2=1\npress " + std::to_string(render_button(0)) + "\n");
    } catch (...) {
        showing_progress_ = false;
        std::printf("\n");
        throw;
    }
    showing_progress_ = false;
    std::printf("\n");
    if (frames_rendered_ != n)
        failed("render section 0: the host rendered " + std::to_string(frames_rendered_) + " of " + std::to_string(n) + " frames");
    expect_results(0, false, "render section 0");
    passes_.push_back({"rendering", n, render_seconds});
    say("  " + std::to_string(n) + " frames rendered and kept in " + fixed(render_seconds, 3) + " s");

    const std::string effect_all = "answer ok 0=1 1=0 2=-1 3=0 4=1\n"; // "Effectoring all frames and make movie file"
    heading("\"Depth fog\" over section 0's kept frames into " + std::string(movie0_name));
    choose_effector(0, "Depth fog");
    double fog_seconds = timed_step("effectors of section 0", effect_all + "press " + std::to_string(exe_button(0)) + "\n");
    expect_results(0, true, "effectors of section 0");
    expect_movie(movie0, "effectors of section 0");
    passes_.push_back({"Depth fog", n, fog_seconds});
    say("  " + std::to_string(n) + " frames in " + fixed(fog_seconds, 3) + " s, nothing rendered");

    const std::vector<int> interrupted = interrupted_frames(n);
    heading("Section 0 as an interrupted render leaves it: only the frames that need it rendered and effected again");
    render_what_needs_it(movie0);
    const int renders = n + static_cast<int>(interrupted.size());
    renders_needed_ = static_cast<int>(interrupted.size());

    heading("Section 1: copied from section 0, with a movie file of its own");
    // The copy takes section 0's whole record, its movie file too: section 1's record then names
    // a movie of its own, and the window reads the changed scene again.
    step("copy section 0 to section 1",
         "answer yes\nmenu " + std::to_string(section_button(1)) + " \"Copy from section 0\"\n" +
             section_record_line(1, movie1) + "notify scene-changed\n" +
             "expect control " + std::to_string(movie_button(1)) + " label " + script_quoted(movie1_name) + "\n");
    expect_results(1, false, "copy section 0 to section 1");

    heading("\"Glow\" and \"Colour grade\" over section 1 into " + std::string(movie1_name));
    choose_effector(0, "Glow");
    choose_effector(1, "Colour grade");
    double chain_seconds = timed_step("effectors of section 1", effect_all + "press " + std::to_string(exe_button(1)) + "\n");
    expect_results(1, true, "effectors of section 1");
    expect_movie(movie1, "effectors of section 1");
    passes_.push_back({"Glow + Colour grade", n, chain_seconds});
    say("  " + std::to_string(n) + " frames in " + fixed(chain_seconds, 3) + " s, nothing rendered");
    if (frames_rendered_ != renders)
        failed("the effector passes rendered frames again (" + std::to_string(frames_rendered_ - renders) + " frames)");

    heading("Section 0 (Depth fog) against section 1 (Glow + Colour grade), side by side, into " +
            std::string(comparison_movie_name));
    compare_sections();

    heading("The contact sheet and a picture of the controller window");
    write_contact_sheet(partial_ / "contact-sheet.png");
    // The picture shows every control: the layout button steps to the wide, tall layout, and
    // back to the user's layout afterwards.
    window_services_impl* w = runner_.window();
    int presses = 0;
    auto full = [&] {
        window_rect r = w->window();
        return r.right - r.left == full_width && r.bottom - r.top == full_height;
    };
    while (w && !full() && presses < 4) {
        step("layout", "press " + std::to_string(layout_button) + "\n");
        ++presses;
    }
    // The picture is taken in the unfinished folder, but shows the folder the demo ends in.
    if (w) {
        w->paint_all();
        write_window_svg(*w, utf8_path(partial_ / "window.svg"),
                         {utf8_to_plugin(with_separator(utf8_path(partial_))), utf8_to_plugin(with_separator(utf8_path(final_)))});
    }
    for (int i = presses; i > 0 && i < 4; ++i) step("layout", "press " + std::to_string(layout_button) + "\n");
    step("close the window", "window close\n");
}

// "Check kept frames" lists exactly the interrupted frames; "render" with "Frames that need
// rendering" renders exactly those; "Depth fog" with "Effectoring frames that need it" effects
// exactly those again, the movie made again of all frames.
void demo_run::render_what_needs_it(const fs::path& movie0) {
    const int n = options_.frames;
    std::vector<int> frames = interrupted_frames(n);
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string h = header(0, false, frames[i]);
        const std::string stem = h.substr(0, h.size() - 4);
        std::error_code ec;
        bool taken_apart = false;
        if (i < 2) {
            taken_apart = fs::remove(host_path(h), ec);
            for (const std::string& p : {stem + ".z", stem + ".i", stem + ".r", stem + "_c.bmp", stem + ".shdcmr"})
                if (!ec) fs::remove(host_path(p), ec);
        } else {
            const uintmax_t bytes = fs::file_size(host_path(stem + ".i"), ec);
            if (!ec) fs::resize_file(host_path(stem + ".i"), bytes / 2, ec);
            taken_apart = !ec;
        }
        if (ec || !taken_apart)
            failed("cannot take frame " + std::to_string(frames[i]) + " apart" + (ec ? ": " + ec.message() : ""));
    }
    const std::vector<int> removed(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, frames.size())));
    say("  frames " + frame_list(removed) + " removed" +
        (frames.size() > 2 ? ", frame " + std::to_string(frames[2]) + "'s image file cut to half its size" : ""));
    std::sort(frames.begin(), frames.end());

    interaction& io = host_.io();
    const size_t messages = io.messages().size(), boxes = io.boxes().size();
    const double check_seconds =
        timed_step("check kept frames", "menu " + std::to_string(section_button(0)) + " \"Check kept frames\"\n");
    std::vector<int> listed;
    for (size_t i = messages; i < io.messages().size(); ++i) {
        int frame = 0;
        if (std::sscanf(io.messages()[i].c_str(), "frame %d needs rendering:", &frame) == 1) listed.push_back(frame);
    }
    if (listed != frames || io.boxes().size() != boxes + 1)
        failed("check kept frames: it listed frames " + frame_list(listed) + ", not " + frame_list(frames) +
               host_lines_since(messages, boxes));
    say(indented(io.boxes().back()));
    passes_.push_back({"check kept frames", n, check_seconds});

    rendered_.clear();
    const double render_seconds = timed_step(
        "render the frames that need it", "answer ok 3=1\npress " + std::to_string(render_button(0)) + "\n");
    if (rendered_ != frames)
        failed("render the frames that need it: the host rendered frames " + frame_list(rendered_) + ", not " +
               frame_list(frames));
    expect_results(0, false, "render the frames that need it");
    passes_.push_back({"render, needing it", static_cast<int>(frames.size()), render_seconds});
    say("  frames " + frame_list(rendered_) + " rendered and kept in " + fixed(render_seconds, 3) + " s");

    // The pass names every frame it effects again, with the reason, and sums them up in a box.
    const std::string effect_needing =
        "answer ok 0=\"Effectoring frames that need it\" 3=0 4=1\npress " + std::to_string(exe_button(0)) + "\n";
    size_t before = io.messages().size();
    const double fog_seconds = timed_step("Depth fog over the frames that need it", effect_needing);
    std::vector<int> effected = frames_effected_again(before, nullptr);
    if (effected != frames)
        failed("Depth fog over the frames that need it: it effected frames " + frame_list(effected) + ", not " +
               frame_list(frames));
    expect_results(0, true, "Depth fog over the frames that need it");
    expect_movie(movie0, "Depth fog over the frames that need it");
    passes_.push_back({"Depth fog, needing it", static_cast<int>(frames.size()), fog_seconds});
    say(indented(io.boxes().back()));
    say("  frames " + frame_list(effected) + " in " + fixed(fog_seconds, 3) + " s, the movie made again of all " +
        std::to_string(n) + " frames");

    // The fog's density changed once: every frame's effected result was made with other settings.
    step("Depth fog's density", "answer ok 0=" + std::string(new_fog_density) + "\npress " +
                                    std::to_string(effector_setting_button) + "\n");
    before = io.messages().size();
    const size_t before_boxes = io.boxes().size();
    const double density_seconds = timed_step("Depth fog with the new density over the frames that need it", effect_needing);
    std::vector<std::string> reasons;
    effected = frames_effected_again(before, &reasons);
    std::vector<int> all(static_cast<size_t>(n));
    for (int f = 0; f < n; ++f) all[static_cast<size_t>(f)] = f;
    if (effected != all || std::any_of(reasons.begin(), reasons.end(), [](const std::string& r) { return r != "made with other settings"; }))
        failed("Depth fog with the new density: it effected frames " + frame_list(effected) + ", not every frame" +
               host_lines_since(before, before_boxes));
    expect_results(0, true, "Depth fog with the new density");
    expect_movie(movie0, "Depth fog with the new density");
    passes_.push_back({"Depth fog, new density", n, density_seconds});
    say(indented("the fog's density set to " + std::string(new_fog_density) + ": " + io.boxes().back()));
    say("  every frame redone in " + fixed(density_seconds, 3) + " s (frame 0 needs effecting: " + reasons.front() +
        "), the movie made again of all " + std::to_string(n) + " frames");
}

// The frames that the pass's lines since the message at from name as needing effecting, in order,
// with their reasons.
std::vector<int> demo_run::frames_effected_again(size_t from, std::vector<std::string>* reasons) const {
    const interaction& io = host_.io();
    std::vector<int> frames;
    for (size_t i = from; i < io.messages().size(); ++i) {
        const std::string& line = io.messages()[i];
        int frame = 0, length = 0;
        if (std::sscanf(line.c_str(), "frame %d needs effecting: %n", &frame, &length) != 1 || length == 0) continue;
        frames.push_back(frame);
        if (reasons) reasons->push_back(line.substr(static_cast<size_t>(length)));
    }
    return frames;
}

// Section 0's menu item "Compare with section 1": both sides' effected frames, side by side, every
// frame as a slide, into the comparison movie; the image window takes the picture's size (2W + 1
// by H) for the run when asked. The host keeps each picture the window showed: the last update
// before each frame's difference line.
void demo_run::compare_sections() {
    const int n = options_.frames;
    interaction& io = host_.io();
    const size_t messages = io.messages().size();
    compared_.clear();
    std::vector<size_t> compared_at; // the number of messages when each picture was kept
    std::function<void(int)> inner = host_.on_image_update;
    host_.on_image_update = [this, inner, &io, &compared_at](int updates) {
        image_impl& image = host_.image_window();
        if (image.has_image()) {
            if (!compared_at.empty() && compared_at.back() == io.messages().size()) {
                compared_.back() = image.pixels();
            } else {
                compared_.push_back(image.pixels());
                compared_at.push_back(io.messages().size());
            }
        }
        if (inner) inner(updates);
    };
    double seconds = 0;
    try {
        seconds = timed_step("comparison of sections 0 and 1",
                             "answer ok 0=\"Effected results\" 1=\"Effected results\" 2=\"Side by side\" 5=1 8=1 9=1\n"
                             "answer yes\n"
                             "menu " + std::to_string(section_button(0)) + " \"Compare with section 1\"\n");
    } catch (...) {
        host_.on_image_update = inner;
        throw;
    }
    host_.on_image_update = inner;
    const fs::path movie = host_path(work_) / comparison_movie_name;
    expect_movie(movie, "comparison of sections 0 and 1");
    const size_t picture_pixels = static_cast<size_t>(2 * options_.width + 1) * static_cast<size_t>(options_.height);
    if (compared_.size() != static_cast<size_t>(n) ||
        std::any_of(compared_.begin(), compared_.end(), [&](const auto& p) { return p.size() != picture_pixels; }))
        failed("comparison of sections 0 and 1: the image window showed " + std::to_string(compared_.size()) +
               " pictures of " + std::to_string(2 * options_.width + 1) + " x " + std::to_string(options_.height) +
               " for " + std::to_string(n) + " frames");
    // The comparison's own summary line gives the figures of the whole run.
    std::string summary;
    for (size_t i = messages; i < io.messages().size(); ++i)
        if (io.messages()[i].compare(0, 16, "Frames compared:") == 0) summary = io.messages()[i];
    int frames = 0, most_frame = 0, most_differing = 0;
    if (std::sscanf(summary.c_str(),
                    "Frames compared: %d, %lf%% of the pixels differ, the most in frame %d (%d pixels), largest "
                    "difference %d",
                    &frames, &differing_percent_, &most_frame, &most_differing, &largest_difference_) != 5 ||
        frames != n || summary.find("; movie: " + work_ + comparison_movie_name) == std::string::npos)
        failed("comparison of sections 0 and 1: no summary of " + std::to_string(n) + " frames naming " + work_ +
               comparison_movie_name + host_lines_since(messages, io.boxes().size()));
    passes_.push_back({"Compare 0 with 1", n, seconds});
    say("  " + std::to_string(n) + " frames in " + fixed(seconds, 3) + " s, " + difference_text());
    say("  TOLVEX: " + summary);
}

std::string demo_run::difference_text() const {
    return fixed(differing_percent_, 1) + "% of the pixels differ, largest difference " + std::to_string(largest_difference_);
}

void demo_run::write_contact_sheet(const fs::path& path) {
    sheet_frames_ = contact_sheet_frames(options_.frames, sheet_columns);
    std::vector<sheet_row> rows(4);
    const struct {
        int section;
        bool effected;
    } sources[3] = {{0, false}, {0, true}, {1, true}};
    for (int r = 0; r < 3; ++r)
        for (int f : sheet_frames_) {
            std::vector<pixel_rgba> pixels;
            std::string error;
            if (!read_result_pixels(header(sources[r].section, sources[r].effected, f), options_.width, options_.height,
                                    pixels, error))
                failed("contact sheet: " + error);
            rows[static_cast<size_t>(r)].frames.push_back(std::move(pixels));
        }
    // The side-by-side pictures, twice as wide as a frame (and one column), shrunk to the cells' width.
    rows[3].width = 2 * options_.width + 1;
    rows[3].height = options_.height;
    for (int f : sheet_frames_) rows[3].frames.push_back(compared_.at(static_cast<size_t>(f)));
    const char* const labels[] = {"Kept", "Depth fog", "Glow + Colour grade", "Side by side"};
    for (size_t r = 0; r < rows.size(); ++r) rows[r].label = labels[r];
    std::vector<std::string> columns;
    for (int f : sheet_frames_) columns.push_back(std::to_string(f));
    int w = 0, h = 0;
    std::vector<pixel_rgba> sheet =
        contact_sheet(rows, options_.width, options_.height, sheet_thumb_width, w, h, columns, "Frame");
    if (!write_png(utf8_to_plugin(utf8_path(path)), w, h, sheet.data())) failed("cannot write the contact sheet " + utf8_path(path));
}

std::string demo_run::summary() const {
    std::string s;
    const std::string quality = std::to_string(options_.quality);
    s += "TOLVEX demo: " + std::to_string(options_.frames) + " frames at " + std::to_string(options_.width) + " x " +
         std::to_string(options_.height) + " with real colour, rendered once at quality " + quality + " (" + quality +
         " x " + quality + " rays per pixel)\n\n";
    s += padded("pass", 22, false) + padded("frames", 8, true) + padded("seconds", 10, true) +
         padded("ms/frame", 10, true) + padded("ratio", 9, true) + "\n";
    // The rendering's time per frame: the passes that worked on fewer frames compare per frame.
    const double render_per_frame =
        passes_.empty() || passes_.front().frames <= 0 ? 0 : passes_.front().seconds / passes_.front().frames;
    for (const pass_record& p : passes_) {
        // A check reads the kept frames and renders or effects none: no saving to give.
        const bool is_check = p.name == "check kept frames";
        std::string ratio =
            !is_check && p.seconds > 0 && p.frames > 0 ? fixed(render_per_frame / (p.seconds / p.frames), 2) : "-";
        std::string per_frame = p.frames > 0 ? fixed(p.seconds * 1000.0 / p.frames, 1) : "-";
        s += padded(p.name, 22, false) + padded(std::to_string(p.frames), 8, true) + padded(fixed(p.seconds, 3), 10, true) +
             padded(per_frame, 10, true) + padded(ratio, 9, true) + "\n";
    }
    s += "ratio: the rendering's ms/frame over the pass's ms/frame; ms/frame: the pass's time over its frames.\n";
    s += "The passes \"needing it\" did only the " + std::to_string(renders_needed_) + " frames instead of " +
         std::to_string(options_.frames) + " that \"check kept frames\" listed after two kept frames were removed and "
         "one cut short; \"check kept frames\" renders and effects nothing, so it has no ratio; \"new density\" "
         "redoes every frame once the fog's density changed.\n";
    s += "The rendering is the reference host's ray tracer at quality " + quality +
         "; the effector passes render nothing, so with another renderer at this frame size a pass's ratio is that "
         "renderer's ms per frame over the pass's ms/frame.\n\n";
    std::string frames;
    for (int f : sheet_frames_) frames += (frames.empty() ? "" : ", ") + std::to_string(f);
    s += "Movie (Depth fog):           " + utf8_path(final_ / movie0_name) + "\n";
    s += "Movie (Glow + Colour grade): " + utf8_path(final_ / movie1_name) + "\n";
    s += "Movie (comparison):          " + utf8_path(final_ / "work" / comparison_movie_name) + "\n";
    s += "  section 0 left, section 1 right; " + difference_text() + "\n";
    s += "Contact sheet:               " + utf8_path(final_ / "contact-sheet.png") + "\n";
    s += "  rows: kept, Depth fog, Glow + Colour grade, the two side by side (at half size); columns: frames " + frames +
         "\n";
    s += "Controller window:           " + utf8_path(final_ / "window.svg") + "\n";
    s += "Kept and effected frames:    " + with_separator(utf8_path(final_ / "work")) + " (" +
         size_text(folder_bytes(partial_ / "work")) + ")\n";
    return s;
}

// The output folder as an absolute path without a final separator.
fs::path output_folder(const std::string& out) {
    std::error_code ec;
    fs::path p = fs::absolute(host_path(out), ec);
    if (ec) return {};
    p = p.lexically_normal();
    std::string s = utf8_path(p);
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return host_path(s);
}

void remove_demo_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder, ec) && is_demo_folder(folder)) fs::remove_all(folder, ec);
}

} // namespace

bool parse_demo_options(int argc, char** argv, demo_options& options, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        std::string value;
        size_t eq = word.find('=');
        bool inline_value = word.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (inline_value) {
            value = word.substr(eq + 1);
            word = word.substr(0, eq);
        }
        if (word == "--verbose") {
            if (inline_value) {
                error = "--verbose takes no value";
                return false;
            }
            options.verbose = true;
            continue;
        }
        if (word != "--frames" && word != "--size" && word != "--quality" && word != "--out") {
            error = "unknown option " + word;
            return false;
        }
        if (!inline_value) {
            if (i + 1 >= argc) {
                error = word + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (word == "--frames") {
            int n = 0;
            if (!parse_int(value, n) || n < 1 || n > max_frames) {
                error = "--frames takes a whole number from 1 to " + std::to_string(max_frames) + ": " + value;
                return false;
            }
            options.frames = n;
        } else if (word == "--size") {
            int w = 0, h = 0;
            if (!parse_size_word(value, w, h) || w < min_side || h < min_side || w > max_side || h > max_side) {
                error = "--size takes WIDTHxHEIGHT, each from " + std::to_string(min_side) + " to " +
                        std::to_string(max_side) + ": " + value;
                return false;
            }
            options.width = w;
            options.height = h;
        } else if (word == "--quality") {
            int q = 0;
            if (!parse_int(value, q) || q < 1 || q > max_samples) {
                error = "--quality takes a whole number from 1 to " + std::to_string(max_samples) + ": " + value;
                return false;
            }
            options.quality = q;
        } else {
            if (value.empty()) {
                error = "--out needs a folder";
                return false;
            }
            options.out = value;
        }
    }
    return true;
}

std::vector<int> contact_sheet_frames(int frame_count, int columns) {
    std::vector<int> frames;
    if (frame_count <= 0 || columns <= 0) return frames;
    if (frame_count <= columns || columns == 1) {
        int n = std::min(frame_count, columns);
        for (int f = 0; f < n; ++f) frames.push_back(f);
        return frames;
    }
    for (int k = 0; k < columns; ++k) {
        long long f = (static_cast<long long>(k) * (frame_count - 1) + (columns - 1) / 2) / (columns - 1);
        frames.push_back(static_cast<int>(f));
    }
    return frames;
}

std::vector<pixel_rgba> contact_sheet(const std::vector<sheet_row>& rows, int width, int height, int max_thumb_width,
                                      int& sheet_width, int& sheet_height, const std::vector<std::string>& column_labels,
                                      const std::string& column_heading) {
    const int gap = 4;
    const pixel_rgba background{40, 40, 44, 255};
    const pixel_rgba ink{224, 224, 224, 255};
    int factor = 1;
    if (max_thumb_width > 0)
        while (width / factor > max_thumb_width) ++factor;
    const int tw = std::max(1, width / factor), th = std::max(1, height / factor);
    const int scale = th >= 64 ? 2 : 1;
    size_t columns = column_labels.size();
    int label_width = 0;
    for (const sheet_row& r : rows) {
        columns = std::max(columns, r.frames.size());
        label_width = std::max(label_width, text_width(r.label, scale));
    }
    if (!column_labels.empty()) label_width = std::max(label_width, text_width(column_heading, scale));
    // The cells' top left: after the margins, when there are labels for them.
    const int x0 = gap + (label_width > 0 ? label_width + gap : 0);
    const int y0 = gap + (column_labels.empty() ? 0 : text_height(scale) + gap);
    sheet_width = x0 + static_cast<int>(columns) * (tw + gap);
    sheet_height = y0 + static_cast<int>(rows.size()) * (th + gap);
    std::vector<pixel_rgba> sheet(static_cast<size_t>(sheet_width) * static_cast<size_t>(sheet_height), background);
    if (!column_labels.empty()) draw_text(sheet, sheet_width, sheet_height, gap, gap, column_heading, scale, ink);
    for (size_t c = 0; c < column_labels.size(); ++c)
        draw_text(sheet, sheet_width, sheet_height,
                  x0 + static_cast<int>(c) * (tw + gap) + (tw - text_width(column_labels[c], scale)) / 2, gap,
                  column_labels[c], scale, ink);
    for (size_t r = 0; r < rows.size(); ++r)
        draw_text(sheet, sheet_width, sheet_height, gap,
                  y0 + static_cast<int>(r) * (th + gap) + (th - text_height(scale)) / 2, rows[r].label, scale, ink);
    for (size_t r = 0; r < rows.size(); ++r) {
        // A row of larger frames is shrunk further, to fit the cells, and centred in them.
        const int rw = rows[r].width > 0 ? rows[r].width : width, rh = rows[r].height > 0 ? rows[r].height : height;
        int row_factor = factor;
        while (rw / row_factor > tw || rh / row_factor > th) ++row_factor;
        const int row_tw = rw / row_factor, row_th = rh / row_factor;
        const size_t frame_pixels = static_cast<size_t>(rw) * static_cast<size_t>(rh);
        for (size_t c = 0; c < rows[r].frames.size(); ++c) {
            const std::vector<pixel_rgba>& frame = rows[r].frames[c];
            if (frame.size() != frame_pixels) continue;
            const int left = x0 + static_cast<int>(c) * (tw + gap) + (tw - row_tw) / 2;
            const int top = y0 + static_cast<int>(r) * (th + gap) + (th - row_th) / 2;
            for (int y = 0; y < row_th; ++y)
                for (int x = 0; x < row_tw; ++x) {
                    unsigned sum[3] = {0, 0, 0};
                    for (int dy = 0; dy < row_factor; ++dy)
                        for (int dx = 0; dx < row_factor; ++dx) {
                            const pixel_rgba& p = frame[static_cast<size_t>(y * row_factor + dy) * static_cast<size_t>(rw) +
                                                        static_cast<size_t>(x * row_factor + dx)];
                            sum[0] += p.r;
                            sum[1] += p.g;
                            sum[2] += p.b;
                        }
                    const unsigned n = static_cast<unsigned>(row_factor * row_factor);
                    sheet[static_cast<size_t>(top + y) * static_cast<size_t>(sheet_width) + static_cast<size_t>(left + x)] =
                        pixel_rgba{static_cast<uint8_t>((sum[0] + n / 2) / n), static_cast<uint8_t>((sum[1] + n / 2) / n),
                                   static_cast<uint8_t>((sum[2] + n / 2) / n), 255};
                }
        }
    }
    return sheet;
}

bool read_result_pixels(const std::string& header_path, int width, int height, std::vector<pixel_rgba>& pixels,
                        std::string& error) {
    std::ifstream header(host_path(header_path), std::ios::binary);
    if (!header) {
        error = "no kept result " + header_path;
        return false;
    }
    std::string line;
    int size[2] = {0, 0};
    for (int& v : size) {
        if (!std::getline(header, line)) break;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!parse_int(line, v)) v = -1;
    }
    if (size[0] != width || size[1] != height) {
        error = header_path + " does not hold a " + std::to_string(width) + " x " + std::to_string(height) + " frame";
        return false;
    }
    std::string image_path = header_path;
    if (image_path.size() > 4) image_path.resize(image_path.size() - 4); // ".txt"
    image_path += ".i";
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::error_code ec;
    uintmax_t bytes = fs::file_size(host_path(image_path), ec);
    if (ec || bytes != count * sizeof(pixel_rgba)) {
        error = image_path + (ec ? " is missing" : " has " + std::to_string(bytes) + " bytes, not " +
                                                       std::to_string(count * sizeof(pixel_rgba)));
        return false;
    }
    std::ifstream image(host_path(image_path), std::ios::binary);
    pixels.assign(count, pixel_rgba{});
    if (!image.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(count * sizeof(pixel_rgba)))) {
        error = "cannot read " + image_path;
        return false;
    }
    return true;
}

std::string demo_usage(const std::string& indent) {
    const demo_options defaults;
    return indent + "tolvex-host demo [--frames N] [--size WxH] [--quality N] [--out DIR] [--verbose]\n" + indent +
           "    the controller's main job on the built-in animated scene, into DIR\n" + indent +
           "  --frames N    frames of the animation, 1 to " + std::to_string(max_frames) + " (" +
           std::to_string(defaults.frames) + ")\n" + indent + "  --size WxH    the frame size, each side " +
           std::to_string(min_side) + " to " + std::to_string(max_side) + " (" + std::to_string(defaults.width) + "x" +
           std::to_string(defaults.height) + ")\n" + indent +
           "  --quality N   the renderer's antialiasing, N x N rays per pixel, 1 to " + std::to_string(max_samples) +
           " (" + std::to_string(defaults.quality) + ")\n" + indent +
           "  --out DIR     the output folder, relative to the working folder (" + defaults.out + ")\n" + indent +
           "  --verbose     also print the host's own lines (dialogs, questions, messages)\n";
}

int demo_main(int argc, char** argv) {
    demo_options options;
    std::string error;
    if (!parse_demo_options(argc, argv, options, error)) {
        std::fprintf(stderr, "tolvex-host demo: %s\nusage: %s", error.c_str(), demo_usage("").c_str());
        return status_usage;
    }
    const std::string app = executable_folder();
    if (app.empty()) {
        std::fprintf(stderr, "tolvex-host demo: the application folder cannot be found\n");
        return status_failed;
    }
    const fs::path final_dir = output_folder(options.out);
    if (final_dir.empty() || final_dir == final_dir.root_path()) {
        std::fprintf(stderr, "tolvex-host demo: not a usable output folder: %s\n", options.out.c_str());
        return status_failed;
    }
    const fs::path partial = host_path(utf8_path(final_dir) + ".partial");
    std::error_code ec;
    // Only a folder the demo made itself is ever replaced.
    for (const fs::path& p : {final_dir, partial})
        if (fs::exists(p, ec) && !is_demo_folder(p)) {
            std::fprintf(stderr, "tolvex-host demo: %s exists and is not a demo's output; choose another --out\n",
                         utf8_path(p).c_str());
            return status_failed;
        }
    if (utf8_to_plugin(with_separator(utf8_path(partial / "work"))).size() + longest_work_name > plugin_path_limit) {
        std::fprintf(stderr, "tolvex-host demo: the output folder's path is too long for the plug-ins' %lu-byte paths: %s\n",
                     static_cast<unsigned long>(plugin_path_limit + 1), utf8_path(final_dir).c_str());
        return status_failed;
    }
    remove_demo_folder(partial);
    fs::create_directories(partial, ec);
    if (!ec) std::ofstream(partial / marker_name) << "tolvex-host demo output\n";
    if (ec || !is_demo_folder(partial)) {
        std::fprintf(stderr, "tolvex-host demo: cannot make %s%s%s\n", utf8_path(partial).c_str(), ec ? ": " : "",
                     ec ? ec.message().c_str() : "");
        return status_failed;
    }

    std::string summary;
    int status = status_ok;
    std::string failure;
    try {
        interaction io;
        io.interactive = false; // the demo queues every answer; nothing waits for the terminal
        io.quiet = !options.verbose;
        // The run goes before the host: the window first, the scene and the plug-in libraries last.
        host_application host(app, io);
        int libraries = host.load_plugins();
        std::printf("TOLVEX demo in the reference host %s (%d plug-in libraries); results in %s\n", host.app_folder().c_str(),
                    libraries, utf8_path(final_dir).c_str());
        {
            demo_run run(host, options, partial, final_dir);
            run.run();
            summary = run.summary();
        }
    } catch (const demo_failure& f) {
        failure = f.text;
        status = f.status ? f.status : status_failed;
    } catch (const missing_answer& m) {
        failure = m.text;
        status = status_unanswered;
    } catch (const std::exception& e) {
        failure = e.what();
        status = status_failed;
    }
    if (status == status_ok) {
        std::ofstream file(partial / "summary.txt", std::ios::binary);
        file << summary << "Results in: " << utf8_path(final_dir) << "\n";
        if (!file.flush()) {
            failure = "cannot write " + utf8_path(partial / "summary.txt");
            status = status_failed;
        }
    }
    if (status == status_ok) {
        // The finished folder takes the place of an earlier demo's output in two renames.
        const fs::path old = host_path(utf8_path(final_dir) + ".old");
        remove_demo_folder(old);
        bool had_old = fs::exists(final_dir, ec);
        if (had_old) fs::rename(final_dir, old, ec);
        if (!ec) fs::rename(partial, final_dir, ec);
        if (ec) {
            failure = "cannot rename " + utf8_path(partial) + " to " + utf8_path(final_dir) + ": " + ec.message();
            status = status_failed;
            std::error_code back;
            if (had_old && !fs::exists(final_dir, back)) fs::rename(old, final_dir, back);
        } else if (had_old) {
            remove_demo_folder(old);
        }
    }
    std::fflush(stdout);
    if (status != status_ok) {
        std::fprintf(stderr, "tolvex-host demo failed: %s\nThe unfinished output is in %s\n", failure.c_str(),
                     utf8_path(partial).c_str());
        return status;
    }
    std::printf("\n%sResults in: %s\n", summary.c_str(), utf8_path(final_dir).c_str());
    std::fflush(stdout);
    return status_ok;
}

} // namespace reference_host
