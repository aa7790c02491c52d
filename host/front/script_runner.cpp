// The host-script interpreter.
#include "front/script_runner.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/foreign_call.h"
#include "core/renderer.h"
#include "core/section_record.h"
#include "core/text_codec.h"
#include "front/command_progress.h"
#include "front/svg_snapshot.h"
#include "front/terminal.h"
#include "tolvex/platform/host_boundary.h"
#include "tolvex/platform/platform.h"

namespace reference_host {

namespace fs = std::filesystem;

// The folder and file pickers of a platform without system dialogs, answered from the queue.
class script_pickers : public file_picker_interface {
public:
    // The reference is kept for the pickers' whole life, so the host must outlive them. The
    // script_runner that creates this object takes it back out of the host in its destructor.
    explicit script_pickers(host_application& host) : host_(host) {}
    virtual ~script_pickers() = default;

    // A folder request carries no starting path, so pick gets a null initial and its log line has
    // no "(from ...)" part. A save-file request passes one on, and pick leaves an empty one out of
    // the log too.
    bool pick_folder(const char* title, char* path, int capacity) override {
        return pick(title, nullptr, answer_kind::folder, path, capacity);
    }
    bool pick_save_file(const char* title, const char* initial_path, char* path, int capacity) override {
        return pick(title, initial_path, answer_kind::file, path, capacity);
    }

private:
    // Both pickers end here. The request is printed before the queue is asked, so the log shows
    // which picker came up even when no answer fits it. Returning false means cancelled to the
    // plug-in; true means the path buffer was filled.
    bool pick(const char* title, const char* initial, answer_kind wanted, char* path, int capacity) {
        interaction& io = host_.io();
        std::string t = plugin_to_utf8(title);
        std::string line = std::string(wanted == answer_kind::folder ? "[picker] folder: " : "[picker] file: ") + t;
        if (initial && *initial) line += " (from " + plugin_to_utf8(initial) + ")";
        io.print(line);
        answer a = io.next_for_picker(t);
        // A cancel answer fits a folder picker and a file picker alike, so it is handled before
        // the kinds are compared.
        if (a.kind == answer_kind::cancel) {
            io.print("[picker] cancelled");
            return false;
        }
        // An answer of another kind, such as yes or a file for a folder picker, ends the script.
        // It is noted in the interaction as well as thrown: run_lines looks at has_unanswered()
        // after the command, so the reason survives even if the exception is caught on its way up.
        if (a.kind != wanted) {
            missing_answer m{status_unanswered, "unexpected picker: " + t};
            io.note_unanswered(m);
            throw m;
        }
        // The length that counts is the one in the plug-in's encoding, so the conversion comes
        // before the size check.
        std::string chosen = utf8_to_plugin(a.path);
        // The comparison is >= because the terminating zero needs a byte too: a buffer of 260
        // takes a path of at most 259 bytes. A path that is too long is reported and refused
        // whole, since a shortened one would name a different place.
        if (!path || capacity <= 0 || static_cast<int>(chosen.size()) >= capacity) {
            io.print("[picker] the path does not fit the plug-in's buffer; taken as cancelled: " + a.path);
            return false;
        }
        copy_to_buffer(chosen, path, capacity);
        io.print("[picker] chose " + a.path);
        return true;
    }

    host_application& host_;
};

namespace {

using failure = script_runner::failure;

// For mistakes in the wording of a script line. The line number is 0 because the helpers don't
// know it; run_lines reports the error under the number of the line it is executing. The check
// pass finds these before anything has run.
[[noreturn]] void bad(const std::string& what) { throw script_error(0, what); }
// For things that go wrong while a command runs, such as a missing window or an expectation that
// isn't met. The check pass catches script_error alone, so a handler may call this only when its
// run argument is true.
[[noreturn]] void fail(const std::string& what) { throw failure{status_failed, what}; }

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// The order left, top, right, bottom with commas is the one "window open at=" reads, so a printed
// rectangle can be pasted back into a script.
std::string rect_text(const window_rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// %g keeps six significant digits and drops trailing zeros, so 45.0 is printed as 45 and 0.1f as
// 0.1.
std::string number_text(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// The cast to unsigned gives negative ids their two's complement form: -1 becomes 0xFFFFFFFF. The
// longest text is ten characters and a zero, which fits the 16 bytes.
std::string hex_id(int id) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(id));
    return buffer;
}

// Writes an answer in nearly the form do_answer reads, so the list of unused answers at the end of
// a run can be matched with the script's lines. Item values are put in quotes.
std::string describe(const answer& a) {
    switch (a.kind) {
    case answer_kind::yes: return "answer yes";
    case answer_kind::no: return "answer no";
    case answer_kind::cancel: return "answer cancel";
    case answer_kind::folder: return "answer folder " + a.path;
    case answer_kind::file: return "answer file " + a.path;
    case answer_kind::ok: {
        std::string s = "answer ok";
        for (auto& [id, value] : a.items) s += " " + std::to_string(id) + "=" + in_quotes(value);
        return s;
    }
    }
    // Reached when the kind is none of the enumerators above; the switch has no default.
    return "answer ?";
}

// The first line of `show control ID`, the line of `show controls`.
std::string control_line(const control_record& c) {
    return "control " + std::to_string(c.id) + " " + kind_name(c.kind) + " label " +
           in_quotes(plugin_to_utf8(c.shown_text().c_str())) + " value " + std::to_string(c.value) + " rect " +
           rect_text(c.rect) + " refreshed " + std::to_string(c.refresh_count);
}

// Splits at the first x: "320x240" gives 320 and 240. Both sides must be whole numbers from 1 to
// 8192. On false, width may already have been written, so callers must not use the outputs then.
bool parse_size(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return parse_int(text.substr(0, x), width) && parse_int(text.substr(x + 1), height) && width > 0 &&
           height > 0 && width <= 8192 && height <= 8192;
}

// "key=value" words; false when the word has no '='.
bool split_option(const std::string& word, std::string& key, std::string& value) {
    // The first '=' divides the word, so a value may contain more of them: "folder=a=b" gives the
    // key folder and the value a=b. An empty key is refused, but an empty value is accepted and
    // left for the caller to judge.
    size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = word.substr(0, eq);
    value = word.substr(eq + 1);
    return true;
}

// A plain, case-sensitive substring search: the text may stand anywhere within a line, but can't
// run across two lines.
bool contains_line(const std::vector<std::string>& lines, const std::string& text) {
    for (auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The line TOLVEX writes when a command's frame faulted, in either language.
bool is_aborted_line(const std::string& text) {
    return text.find("Aborted(TOLVEX)") != std::string::npos || text.find("強制終了(TOLVEX)") != std::string::npos;
}

// A script that expects the aborted line (expect message "Aborted(TOLVEX)") lets a command end so.
bool expects_aborted_line(const std::vector<script_line>& lines) {
    // Looks through the prefix of a delayed command, so "at-frame 5 expect message
    // Aborted(TOLVEX)" counts as well. "expect not-message" doesn't, since such a script wants the
    // line to be absent. The words are joined with single blanks as command::rest does, so both
    // see the same text.
    for (const script_line& line : lines) {
        std::vector<std::string> words = line.words;
        while (words.size() > 2 && (words[0] == "at-frame" || words[0] == "at-update")) words.erase(words.begin(), words.begin() + 2);
        if (words.size() < 3 || words[0] != "expect" || words[1] != "message") continue;
        std::string text;
        for (size_t i = 2; i < words.size(); ++i) text += (i > 2 ? " " : "") + words[i];
        if (is_aborted_line(text)) return true;
    }
    return false;
}

// Gives a failed expectation some context without printing the whole log. With eight lines, from
// is 3 and the lines with index 3 to 7 are shown.
std::string last_lines(const std::vector<std::string>& lines, const char* what) {
    if (lines.empty()) return std::string("no ") + what + " so far";
    std::string s = std::string("the last ") + what + ":";
    size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
    for (size_t i = from; i < lines.size(); ++i) s += "\n  " + lines[i];
    return s;
}

// The folders on the way to a file the script writes.
void make_parent_folders(const std::string& path) {
    // A bare file name has no parent, and there is nothing to create then.
    fs::path parent = host_path(path).parent_path();
    if (parent.empty()) return;
    std::error_code ec;
    fs::create_directories(parent, ec); // a failure shows when the file is written
}

} // namespace

// Makes sure a scene exists before the first command, so that a script may start without "scene
// new". The scripted pickers are set up just on platforms where pickers_are_scripted() says so;
// elsewhere pickers_ stays null and the window handle isn't touched.
script_runner::script_runner(host_application& host) : host_(host) {
    if (!host_.scene()) host_.new_scene();
    install_hooks();
    if (pickers_are_scripted()) {
        pickers_ = std::make_unique<script_pickers>(host_);
        host_.set_window_handle(static_cast<file_picker_interface*>(pickers_.get()));
    }
}

// The hooks capture this, so they must be gone before the runner is. The window is closed first,
// while the host still has its hooks and pickers, and the picker handle is withdrawn before
// pickers_ is destroyed with the other members.
script_runner::~script_runner() {
    close_window();
    host_.on_active_shape_changed = nullptr;
    host_.on_render_frame = nullptr;
    host_.on_image_update = nullptr;
    if (pickers_) host_.set_window_handle(nullptr);
}

// Also called when open_window fails halfway and when no window is open, so it has to work with
// services_ or window_ null.
void script_runner::close_window() {
    // The controls first, then the window component; the services last, for a destructor that
    // still asks for them.
    if (services_) services_->destroy_controls();
    window_.reset();
    // The host holds a plain pointer to the services, so it has to forget it before they are
    // destroyed.
    host_.set_window_services(nullptr);
    services_.reset();
}

// Turns a script path into a full one. "$APP" is replaced by the program's folder without its
// trailing separators: with the folder "/w/", "$APP/out" becomes "/w/out". An absolute path is
// kept, and another is appended directly to the folder, which relies on app_folder() ending in a
// separator.
std::string script_runner::resolve_path(const std::string& path) const {
    std::string app = host_.app_folder();
    std::string p = path;
    if (p.compare(0, 4, "$APP") == 0) {
        std::string folder = app;
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        p = folder + p.substr(4);
    } else {
        // A leading slash of either sort or a drive letter with a colon makes a path absolute,
        // whatever platform the script runs on.
        bool absolute = !p.empty() && (p[0] == '/' || p[0] == '\\' ||
                                       (p.size() > 1 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))));
        if (!absolute) p = app + p;
    }
    // Scripts can be written with forward slashes throughout. The replacement comes last so that
    // it covers the program's folder as well as the script's own part.
    if (tolvex::platform::path_separator != '/')
        for (char& c : p)
            if (c == '/') c = tolvex::platform::path_separator;
    return p;
}

// Reads the entire script before anything runs. An error found while reading carries its own line
// number, unlike those from bad(), so it is reported here and not in run_lines.
int script_runner::run(std::istream& in, const std::string& script_name) {
    std::vector<script_line> lines;
    try {
        lines = read_script(in);
    } catch (const script_error& e) {
        std::fprintf(stderr, "%s:%d: %s\n", script_name.c_str(), e.line, e.what());
        return status_failed;
    }
    return run_lines(lines, script_name);
}

// These callbacks are called from inside the host's own work, while a script command is still
// running. They let no missing answer, failure or standard exception out. Instead they leave it in
// the interaction or in deferred_, and run_lines reports it once the command has returned.
void script_runner::install_hooks() {
    host_.on_active_shape_changed = [this] {
        scene_impl* s = host_.scene();
        if (!window_ || !s) return;
        try {
            foreign_call(host_.io(), [&] { window_->active_shape_changed(s, s->get_active_shape()); });
        } catch (const missing_answer& m) {
            host_.io().note_unanswered(m);
        } catch (const std::exception& e) {
            // The first failure is kept, as later ones are often its consequences.
            if (!deferred_) deferred_ = failure{status_failed, std::string("active shape notification: ") + e.what()};
        }
    };
    host_.on_render_frame = [this](int frame) {
        // The commands for this frame, in script order; each runs once.
        std::vector<script_line> due;
        // The matching lines are taken out of at_frame_ before the first of them runs. A carried
        // command such as host-render can bring this hook up again; it would otherwise change the
        // list under the iterator, and a command rendering its own frame would start itself over
        // and over.
        for (auto it = at_frame_.begin(); it != at_frame_.end();) {
            if (it->frame == frame) {
                due.push_back(it->line);
                it = at_frame_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& line : due) run_hooked(line, frame);
    };
    host_.on_image_update = [this](int updates) {
        std::vector<script_line> due;
        // Works like the frame hook. Here the frame field holds the total update count at which
        // the command is due, as worked out by do_at_update.
        for (auto it = at_update_.begin(); it != at_update_.end();) {
            if (it->frame == updates) {
                due.push_back(it->line);
                it = at_update_.erase(it);
            } else {
                ++it;
            }
        }
        // The count is passed negated so that run_hooked can tell it from a frame number. It is at
        // least 1 for a queued command, so it can't be confused with frame 0.
        for (auto& line : due) run_hooked(line, -updates);
    };
}

// Runs a delayed command and keeps its errors from passing through the render or update that
// triggered it. Its wording was already checked when it was queued.
void script_runner::run_hooked(const script_line& line, int frame) {
    // A negative frame names the image window update an at-update command ran at.
    std::string where = "(line " + std::to_string(line.number) +
                        (frame < 0 ? ", at image update " + std::to_string(-frame) : ", at frame " + std::to_string(frame)) + ") ";
    try {
        execute(line, true);
    } catch (const missing_answer& m) {
        host_.io().note_unanswered(m);
    } catch (const failure& f) {
        if (!deferred_) deferred_ = failure{f.status, where + f.text};
    } catch (const std::exception& e) {
        if (!deferred_) deferred_ = failure{status_failed, where + line.words[0] + " failed: " + e.what()};
    }
}

// Runs the script in two passes over the same handlers: one with run false that checks the
// wording, one that does the work. The result is the exit status. The first problem ends the run,
// so the lines after it have no effect.
int script_runner::run_lines(const std::vector<script_line>& lines, const std::string& script_name) {
    name_ = script_name;
    interaction& io = host_.io();
    auto report = [&](int line, const std::string& what) {
        std::fprintf(stderr, "%s:%d: %s\n", name_.c_str(), line, what.c_str());
        std::fflush(stderr);
    };
    // Every line is checked before the first one runs.
    for (const script_line& line : lines) {
        try {
            // With run false a handler must return before it touches the scene, the window or the
            // answer queue. Thanks to this pass a misspelt last line is found at once and not
            // after a long rendering.
            execute(line, false);
        } catch (const script_error& e) {
            report(line.number, e.what());
            return status_failed;
        }
    }
    // Worked out for the whole script in advance, because the expect line normally comes after the
    // command that ends with the aborted line.
    expects_abort_ = expects_aborted_line(lines);
    for (const script_line& line : lines) {
        // Marks where this command's messages begin, so an aborted line from an earlier command
        // isn't charged to this one.
        const size_t messages_before = io.messages().size();
        try {
            execute(line, true);
        } catch (const missing_answer& m) {
            // Noted and not reported here, so that a missing answer takes the same way out below
            // whether it was thrown this far or caught on the way.
            io.note_unanswered(m);
        } catch (const script_error& e) {
            report(line.number, e.what());
            return status_failed;
        } catch (const failure& f) {
            // A failure that a missing answer caused on its way out is reported as that.
            if (!io.has_unanswered()) {
                report(line.number, f.text);
                return f.status;
            }
        } catch (const std::exception& e) {
            if (!io.has_unanswered()) {
                report(line.number, line.words[0] + " failed: " + e.what());
                return status_failed;
            }
        }
        // Asked after each command, even one that returned normally, since hooks catch a missing
        // answer and merely note it. It comes before deferred_ because a failure that follows a
        // missing answer is usually just its effect.
        if (io.has_unanswered()) {
            const missing_answer& m = io.unanswered();
            if (m.line > 0) report(m.line, m.text); // an answer that did not fit: its line's error
            else io.print(m.text);
            return m.exit_status;
        }
        // A delayed command failed while this line was running. The text names the delayed line,
        // while the number in front is that of the running one.
        if (deferred_) {
            report(line.number, deferred_->text);
            return deferred_->status;
        }
        // A command whose frame faulted can still return normally, so its messages are searched
        // for the aborted line. The message after it, if there is one, is added to the report as
        // detail. A script that expects the line somewhere switches this check off for its whole
        // length.
        if (!expects_abort_) {
            const auto& m = io.messages();
            for (size_t i = messages_before; i < m.size(); ++i)
                if (is_aborted_line(m[i])) {
                    report(line.number, "the command ended with " + in_quotes(m[i]) +
                                            (i + 1 < m.size() ? ": " + m[i + 1] : std::string()));
                    return status_aborted;
                }
        }
    }
    // Answers left over mean that fewer questions came up than the script foresaw. This gets a
    // status of its own, so that a run in which a dialog failed to appear doesn't count as a
    // success.
    if (!io.pending().empty()) {
        io.print("unused answers:");
        for (const answer& a : io.pending()) io.print("  " + describe(a));
        return status_answers_left;
    }
    return status_ok;
}

// Opens the one window the runner can hold. Plug-in id 0 means the first registered plug-in that
// implements the window interface. Without a rectangle, the one from an earlier "window resize" is
// used, or else the runner's starting value.
void script_runner::open_window(int plugin_id, std::optional<window_rect> rect) {
    if (window_) fail("a window is already open");
    if (plugin_id == 0) {
        for (const implementation& i : host_.plugins().implementations())
            if (i.iid == window_iid) {
                plugin_id = i.plugin_id;
                break;
            }
        if (plugin_id == 0) fail("window open: no plug-in offers a window");
    }
    services_ = std::make_unique<window_services_impl>(rect ? *rect : initial_rect_, &host_.io());
    // The services are in place before the component is created, so they are available to the
    // plug-in's code from the first call.
    host_.set_window_services(services_.get());
    try {
        unknown_interface* component = host_.create_component(window_iid, plugin_id);
        if (!component) fail("window open: no window with plug-in id " + hex_id(plugin_id));
        window_ = ref_ptr<window_interface>(static_cast<window_interface*>(component));
        // The order matters: the layout comes first, then the window is fitted to the size
        // answers, then startup gets the scene, and the faces are painted last so that they show
        // what startup has set.
        foreign_call(host_.io(), [&] { window_->layout(); });
        services_->fit_to_size_answers(*window_);
        ref_ptr<scene_interface> scene(host_.get_scene_interface());
        foreign_call(host_.io(), [&] { window_->startup(0, scene.get(), 0); });
        services_->paint_all();
    } catch (...) {
        // Whatever was thrown, the half-opened window is taken down before the exception goes on.
        // Otherwise services_ would stay registered with the host, and a window_ already set would
        // make the next open_window refuse.
        close_window();
        throw;
    }
    // Read again after startup, as the size may differ from the rectangle asked for.
    window_rect r = services_->window();
    std::string name = host_.component_name(window_iid, plugin_id);
    host_.io().print("[window] " + (name.empty() ? hex_id(plugin_id) : name) + ": " +
                     std::to_string(services_->controls().size()) + " controls, window " + rect_text(r) + " (" +
                     std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top) + ")");
}

// One script line: its command word and the words after it, with checked conversions.
struct script_runner::command {
    // A reference, so a command must not outlive its line. execute builds it as a temporary for a
    // single handler call.
    const script_line& line;

    const std::string& word() const { return line.words[0]; }
    // Counts the words after the command word: 1 for "press 12".
    size_t count() const { return line.words.size() > 1 ? line.words.size() - 1 : 0; }
    // Index 0 is the first word after the command word. There is no range check here, so a handler
    // has to establish the count first, through need() or count().
    const std::string& operator[](size_t i) const { return line.words[1 + i]; }
    // Both bounds are inclusive. The usage text is passed without the "usage: " prefix, which is
    // added here.
    void need(size_t minimum, size_t maximum, const char* usage) const {
        if (count() < minimum || count() > maximum) bad(std::string("usage: ") + usage);
    }
    int integer(size_t i, const char* what) const {
        int v = 0;
        if (!parse_int((*this)[i], v)) bad(std::string(what) + " must be a whole number: " + in_quotes((*this)[i]));
        return v;
    }
    float real(size_t i, const char* what) const {
        float v = 0;
        if (!parse_float((*this)[i], v)) bad(std::string(what) + " must be a number: " + in_quotes((*this)[i]));
        return v;
    }
    bool on_off(size_t i) const {
        const std::string& w = (*this)[i];
        if (w == "on") return true;
        if (w == "off") return false;
        // Needs no return after it, since bad() is declared noreturn.
        bad("on or off expected: " + in_quotes(w));
    }
    // The text of words i ... end joined by blanks (for texts written without quotes).
    std::string rest(size_t i) const {
        // Gives an empty text when i lies past the last word. Blanks between unquoted words come
        // out as one each, so a text that needs several in a row has to be quoted in the script.
        std::string s;
        for (size_t k = 1 + i; k < line.words.size(); ++k) {
            if (k > 1 + i) s += ' ';
            s += line.words[k];
        }
        return s;
    }
    // The command an at-frame or at-update line carries, words i ... end; never another one of them.
    script_line carried(size_t i) const {
        // The caller must have made sure that word i exists, because words[0] of the new line is
        // read straight away. The original line number is copied, so errors in the delayed command
        // point at the line in the script.
        script_line inner{line.number, std::vector<std::string>(line.words.begin() + 1 + i, line.words.end())};
        if (inner.words[0] == "at-frame" || inner.words[0] == "at-update")
            bad(word() + ": the command cannot be another at-frame or at-update");
        return inner;
    }
};

// Calls fail(), so it belongs after the run check in a handler; the check pass doesn't catch that
// exception.
scene_impl& script_runner::need_scene() {
    if (!host_.scene()) fail("there is no scene");
    return *host_.scene();
}

// Requires both the services and the component, so after this call a handler may also use window_
// directly, as do_notify does.
window_services_impl& script_runner::need_window() {
    if (!services_ || !window_) fail("no window is open (use window open)");
    return *services_;
}

// The words a script may use, each with its handler. Two handlers serve two words apiece, choose
// with menu and delete with replace-with-file, and tell them apart through command::word(). A new
// command needs an entry here and must keep to the rule for run.
const std::vector<script_runner::command_entry>& script_runner::command_table() {
    static const std::vector<command_entry> commands = {
        {"echo", &script_runner::do_echo},
        {"language", &script_runner::do_language},
        {"host-version", &script_runner::do_host_version},
        {"scene", &script_runner::do_scene},
        {"camera", &script_runner::do_camera},
        {"frame", &script_runner::do_frame},
        {"shape", &script_runner::do_shape},
        {"window", &script_runner::do_window},
        {"press", &script_runner::do_press},
        {"choose", &script_runner::do_choose},
        {"menu", &script_runner::do_choose},
        {"at-frame", &script_runner::do_at_frame},
        {"at-update", &script_runner::do_at_update},
        {"answer", &script_runner::do_answer},
        {"rendering", &script_runner::do_rendering},
        {"host-render", &script_runner::do_host_render},
        {"render", &script_runner::do_render},
        {"trace", &script_runner::do_trace},
        {"notify", &script_runner::do_notify},
        {"show", &script_runner::do_show},
        {"expect", &script_runner::do_expect},
        {"snapshot", &script_runner::do_snapshot},
        {"delete", &script_runner::do_delete},
        {"replace-with-file", &script_runner::do_delete},
    };
    return commands;
}

std::vector<std::string> script_runner::command_words() {
    std::vector<std::string> words;
    for (const command_entry& c : command_table()) words.push_back(c.word);
    return words;
}

// The single way into the handlers for checking, running and delayed commands alike, so a line is
// judged by the same code each time.
void script_runner::execute(const script_line& line, bool run) {
    for (const command_entry& c : command_table())
        if (line.words[0] == c.word) return (this->*c.run_command)(command{line}, run);
    bad("unknown command " + in_quotes(line.words[0]));
}

void script_runner::do_echo(const command& a, bool run) {
    interaction& io = host_.io();
    if (run) io.print(a.rest(0));
}

void script_runner::do_language(const command& a, bool run) {
    a.need(1, 1, "language en|ja");
    if (a[0] != "en" && a[0] != "ja") bad("language en or ja expected: " + in_quotes(a[0]));
    if (run) host_.set_japanese_mode(a[0] == "ja");
}

void script_runner::do_host_version(const command& a, bool run) {
    a.need(1, 1, "host-version N");
    int v = a.integer(0, "the version");
    if (run) host_.set_version(v);
}

void script_runner::do_scene(const command& a, bool run) {
    if (a.count() == 0)
        bad("usage: scene new NAME [options] | scene open FILE | scene save FILE | scene section-record S [folder=PATH] [movie=PATH]");
    if (a[0] == "new") {
        scene_new(a, run);
    } else if (a[0] == "section-record") {
        scene_section_record(a, run);
    } else if (a[0] == "open" || a[0] == "save") {
        if (a.count() != 2) bad("usage: scene " + a[0] + " FILE");
        if (!run) return;
        if (a[0] == "open") {
            host_.open_scene(resolve_path(a[1]));
        } else {
            std::string path = resolve_path(a[1]);
            // Creates missing folders first, so a script can save into a new output folder without
            // a command of its own for that.
            make_parent_folders(path);
            need_scene().save_file(path);
        }
    } else {
        bad("scene: new, open, save or section-record expected: " + in_quotes(a[0]));
    }
}

void script_runner::scene_new(const command& a, bool run) {
    if (a.count() < 2) bad("usage: scene new NAME [frames=N] [rate=N] [size=WxH] [real-color=on|off] [keep-z=on|off]");
    // The starting values mean "not given". Such options are skipped below, which leaves the new
    // scene's own defaults in force.
    int frames = -1, rate = -1, width = 0, height = 0, real_color = -1, keep_z = -1;
    for (size_t i = 2; i < a.count(); ++i) {
        std::string key, value;
        if (!split_option(a[i], key, value)) bad("scene new: option key=value expected: " + in_quotes(a[i]));
        auto flag = [&](int& out) {
            if (value == "on") out = 1;
            else if (value == "off") out = 0;
            else bad("scene new: " + key + " takes on or off");
        };
        if (key == "frames") {
            if (!parse_int(value, frames) || frames < 1 || frames > 100000) bad("scene new: frames=N with N from 1 to 100000");
        } else if (key == "rate") {
            if (!parse_int(value, rate) || rate < 1 || rate > 1000) bad("scene new: rate=N with N from 1 to 1000");
        } else if (key == "size") {
            if (!parse_size(value, width, height)) bad("scene new: size=WxH with sizes from 1 to 8192");
        } else if (key == "real-color") {
            flag(real_color);
        } else if (key == "keep-z") {
            flag(keep_z);
        } else {
            bad("scene new: unknown option " + in_quotes(key));
        }
    }
    if (!run) return;
    // Nothing has been changed up to here: the options were read completely first, so the new
    // scene is made once they are known to be good.
    scene_impl& s = host_.new_scene(a[1]);
    if (frames > 0) s.set_frame_count(frames, false);
    if (rate > 0) s.animation().frame_rate = rate;
    if (width > 0) s.rendering().set_image_size(width, height);
    if (real_color >= 0) s.rendering().set_real_color(real_color == 1);
    if (keep_z >= 0) s.rendering().set_keep_z(keep_z == 1);
}

// The folder and movie file a section's record names, as a scene file carries them: the section
// uses them without a picker.
void script_runner::scene_section_record(const command& a, bool run) {
    const char* usage = "scene section-record S [folder=PATH] [movie=PATH]";
    a.need(3, 4, usage);
    int section = a.integer(1, "the section");
    if (section < 0 || section >= section_record_count)
        bad("scene section-record: the section is 0 to " + std::to_string(section_record_count - 1));
    // Optionals tell a path that wasn't given from one that was. They also catch repeats: a second
    // folder= fails the test for an unset folder and ends in the error below.
    std::optional<std::string> folder, movie;
    for (size_t i = 2; i < a.count(); ++i) {
        std::string key, value;
        if (!split_option(a[i], key, value) || value.empty())
            bad("scene section-record: folder=PATH or movie=PATH expected: " + in_quotes(a[i]));
        if (key == "folder" && !folder) folder = value;
        else if (key == "movie" && !movie) movie = value;
        else bad("scene section-record: folder=PATH or movie=PATH expected: " + in_quotes(a[i]));
    }
    if (!run) return;
    scene_impl& scene = need_scene();
    section_record record;
    // An existing record is changed in place, so what it holds besides the given paths is kept. A
    // section without a readable record starts from a new one.
    if (!read_section_record(scene, section, record)) record = new_section_record(scene);
    if (folder) {
        record.work_folder = utf8_to_plugin(resolve_path(*folder));
        // The path and its flag are set together; a path that isn't given leaves both as they were
        // in the record.
        record.specify_work_folder = true;
    }
    if (movie) {
        record.movie_file = utf8_to_plugin(resolve_path(*movie));
        record.specify_movie_file = true;
    }
    if (!write_section_record(scene, section, record))
        fail("scene section-record: a path does not fit the record's " + std::to_string(section_record_text_size) +
             "-byte field");
}

void script_runner::do_camera(const command& a, bool run) {
    a.need(2, 4, "camera position X Y Z | camera target X Y Z | camera fov DEGREES");
    if (a[0] == "position" || a[0] == "target") {
        if (a.count() != 4) bad("usage: camera " + a[0] + " X Y Z");
        vec3 v{a.real(1, "X"), a.real(2, "Y"), a.real(3, "Z")};
        if (!run) return;
        // Works on a copy of the current setup and hands it back whole, so changing the position
        // keeps the target and the field of view.
        camera_setup c = need_scene().camera();
        (a[0] == "position" ? c.position : c.target) = v;
        need_scene().set_camera(c);
    } else if (a[0] == "fov") {
        if (a.count() != 2) bad("usage: camera fov DEGREES");
        float f = a.real(1, "the field of view");
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused as well. 0 and 180 themselves are excluded.
        if (!(f > 0 && f < 180)) bad("camera fov: degrees between 0 and 180");
        if (!run) return;
        camera_setup c = need_scene().camera();
        c.fov_degrees = f;
        need_scene().set_camera(c);
    } else {
        bad("camera: position, target or fov expected: " + in_quotes(a[0]));
    }
}

void script_runner::do_frame(const command& a, bool run) {
    a.need(1, 1, "frame N");
    // Read as a real number, so a script can set the scene between two frames, for example at 2.5.
    float f = a.real(0, "the frame");
    if (run) need_scene().set_scene_frame(f);
}

void script_runner::do_shape(const command& a, bool run) {
    a.need(2, 3, "shape attribute ID on|off | shape new NAME | shape select NAME|none");
    if (a[0] == "attribute") {
        if (a.count() != 3) bad("usage: shape attribute ID on|off");
        int id = a.integer(1, "the plug-in id");
        bool on = a.on_off(2);
        if (!run) return;
        shape_impl* shape = need_scene().active_shape();
        if (!shape) fail("shape attribute: the scene has no active shape");
        // The stream handed back isn't used here; the ref_ptr releases that reference at the end
        // of the statement.
        if (on) ref_ptr<stream_interface> made(shape->create_attribute_stream(id));
        else shape->remove_attribute_stream(id);
    } else if (a[0] == "new" || a[0] == "select") {
        // Both forms take exactly one name. For select the word none is turned into an empty name,
        // so a shape that is itself called none can't be selected from a script.
        if (a.count() != 2) bad("usage: shape " + a[0] + " NAME");
        if (!run) return;
        if (a[0] == "new") {
            // Names are how a script finds its shapes again, so a second shape of the same name is
            // refused.
            if (need_scene().find_shape(a[1])) fail("shape new: the scene already has a shape " + in_quotes(a[1]));
            need_scene().add_shape(a[1]);
        } else if (!need_scene().set_active_shape(a[1] == "none" ? std::string() : a[1])) {
            fail("shape select: no shape " + in_quotes(a[1]));
        }
    } else {
        bad("shape: attribute, new or select expected: " + in_quotes(a[0]));
    }
}

void script_runner::do_window(const command& a, bool run) {
    a.need(1, 5, "window open [PLUGIN-ID] [at=L,T,R,B] | window close | window resize L T R B");
    if (a[0] == "open") {
        int id = 0;
        std::optional<window_rect> rect;
        // The plug-in id and at= may come in either order: a word with an '=' is taken as the
        // option, another one as the id. Without an id it stays 0, which lets open_window choose.
        for (size_t i = 1; i < a.count(); ++i) {
            std::string key, value;
            if (split_option(a[i], key, value)) {
                window_rect r{};
                if (key != "at" || std::sscanf(value.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4 ||
                    r.right < r.left || r.bottom < r.top)
                    bad("window open: at=LEFT,TOP,RIGHT,BOTTOM expected: " + in_quotes(a[i]));
                rect = r;
            } else {
                id = a.integer(i, "the plug-in id");
            }
        }
        if (run) open_window(id, rect);
    } else if (a[0] == "close") {
        a.need(1, 1, "window close");
        if (run) close_window();
    } else if (a[0] == "resize") {
        a.need(5, 5, "window resize LEFT TOP RIGHT BOTTOM");
        window_rect r{a.integer(1, "left"), a.integer(2, "top"), a.integer(3, "right"), a.integer(4, "bottom")};
        if (r.right < r.left || r.bottom < r.top) bad("window resize: right and bottom must not lie before left and top");
        if (!run) return;
        // An open window is resized and repainted at once. Without one the rectangle is
        // remembered, and it then serves each later window opened without at=.
        if (services_) {
            tolvex::platform::host_call([&] { services_->set_window_rect(r); });
            services_->paint_all();
        } else {
            initial_rect_ = r; // for the next window
        }
    } else {
        bad("window: open, close or resize expected: " + in_quotes(a[0]));
    }
}

void script_runner::do_press(const command& a, bool run) {
    a.need(1, 1, "press ID");
    int id = a.integer(0, "the control id");
    if (!run) return;
    window_services_impl& w = need_window();
    // Looked up just for the progress line. For an unknown id this is null, the caption is left
    // out, and press() gets the id as it is.
    const control_record* c = w.find(id);
    // The caption is read before the press, because the plug-in's handler may change it.
    command_progress progress(host_, "press " + std::to_string(id) +
                                         (c ? " " + in_quotes(plugin_to_utf8(c->shown_text().c_str())) : std::string()));
    w.press(id);
    progress.finish();
}

void script_runner::do_choose(const command& a, bool run) {
    const std::string& command = a.word();
    a.need(2, 2, command == "choose" ? "choose ID ITEM" : "menu ID ITEM");
    int id = a.integer(0, "the control id");
    if (!run) return;
    window_services_impl& w = need_window();
    const control_record* c = w.find(id);
    if (!c) fail(command + ": no control " + std::to_string(id));
    // The same control can have a list of items and a menu; the command word decides which of them
    // is searched.
    std::vector<std::string> items = command == "choose" ? c->item_list() : c->menu_list();
    // The names are converted to UTF-8 before the search, because the script's words are in that
    // encoding and the plug-in's texts may not be.
    for (auto& item : items) item = plugin_to_utf8(item.c_str());
    int item = window_services_impl::find_item(items, a[1]);
    if (item < 0) {
        std::string list;
        // The items are joined with bars for the error text, so the author of a script sees what
        // could have been chosen.
        for (auto& i : items) list += (list.empty() ? "" : "|") + i;
        fail(command + ": control " + std::to_string(id) + " has no item " + in_quotes(a[1]) + " (items: " +
             in_quotes(list) + ")");
    }
    command_progress progress(host_, command + " " + std::to_string(id) + " " + in_quotes(items[static_cast<size_t>(item)]));
    if (command == "choose") w.choose(id, item);
    else w.choose_menu(id, item);
    progress.finish();
}

void script_runner::do_at_frame(const command& a, bool run) {
    if (a.count() < 2) bad("usage: at-frame N COMMAND ...");
    int frame = a.integer(0, "the frame");
    // Two steps happen in both passes: unwrapping the carried command and checking it. A mistake
    // in it is therefore found before the script starts and not when its frame comes up.
    script_line inner = a.carried(1);
    execute(inner, false);
    // The entry waits until its frame is rendered, which a later line may bring about, and is then
    // used up. To run a command at the same frame in two renderings, a script has to queue it
    // twice.
    if (run) at_frame_.push_back({frame, std::move(inner)});
}

void script_runner::do_at_update(const command& a, bool run) {
    if (a.count() < 2) bad("usage: at-update N COMMAND ...");
    int updates = a.integer(0, "the number of image window updates");
    if (updates < 1) bad("at-update: the updates count from 1");
    script_line inner = a.carried(1);
    execute(inner, false);
    // N counts from now on and is stored as a total: if the image window has had 7 updates,
    // "at-update 2" is due at the 9th. This needs the scene's rendering, so it is worked out in
    // the run pass.
    if (run) at_update_.push_back({need_scene().rendering().update_image_window_count() + updates, std::move(inner)});
}

void script_runner::do_answer(const command& a, bool run) {
    interaction& io = host_.io();
    a.need(1, 1000, "answer yes|no|cancel | answer ok [ID=VALUE ...] | answer folder PATH | answer file PATH");
    answer ans;
    // Lets a problem with an answer that didn't fit be reported under the line that gave it and
    // not under the command that asked the question.
    ans.line = a.line.number;
    const std::string& kind = a[0];
    if (kind == "yes" || kind == "no" || kind == "cancel") {
        a.need(1, 1, ("answer " + kind).c_str());
        if (kind == "yes") ans.kind = answer_kind::yes;
        else if (kind == "no") ans.kind = answer_kind::no;
        else ans.kind = answer_kind::cancel;
    } else if (kind == "ok") {
        ans.kind = answer_kind::ok;
        for (size_t i = 1; i < a.count(); ++i) {
            std::string key, value;
            int item = 0;
            if (!split_option(a[i], key, value) || !parse_int(key, item))
                bad("answer ok: ID=VALUE expected: " + in_quotes(a[i]));
            // A second value for the same item is refused, as the map would otherwise keep just
            // the last one without a word.
            if (ans.items.count(item)) bad("answer ok: item " + key + " given twice");
            ans.items[item] = value;
        }
    } else if (kind == "folder" || kind == "file") {
        a.need(2, 2, ("answer " + kind + " PATH").c_str());
        ans.kind = kind == "folder" ? answer_kind::folder : answer_kind::file;
        // Resolved when the answer is queued, by the same rules as other script paths, so $APP and
        // relative paths work in answers too.
        if (run) ans.path = resolve_path(a[1]);
    } else {
        bad("answer: yes, no, ok, cancel, folder or file expected: " + in_quotes(kind));
    }
    if (run) io.queue(std::move(ans));
}

void script_runner::do_rendering(const command& a, bool run) {
    interaction& io = host_.io();
    a.need(1, 1000, "rendering effectors ID ... | rendering settings ID | rendering size WxH | rendering quality N | rendering keep-z on|off | rendering real-color on|off");
    if (a[0] == "effectors") {
        std::vector<int> ids;
        // The ids are taken in the order given, which becomes the order of the chain. With none
        // the list is empty, and set_chain receives that.
        for (size_t i = 1; i < a.count(); ++i) ids.push_back(a.integer(i, "the effector id"));
        if (run) need_scene().rendering().set_chain(ids);
    } else if (a[0] == "settings") {
        a.need(2, 2, "rendering settings ID");
        int id = a.integer(1, "the effector id");
        if (run) {
            bool confirmed = need_scene().rendering().ask_effector_settings(id);
            io.print("[rendering] settings of " + hex_id(id) + (confirmed ? ": confirmed" : ": not confirmed"));
        }
    } else if (a[0] == "size") {
        a.need(2, 2, "rendering size WxH");
        int w = 0, h = 0;
        if (!parse_size(a[1], w, h)) bad("rendering size: WxH with sizes from 1 to 8192");
        if (run) need_scene().rendering().set_image_size(w, h);
    } else if (a[0] == "quality") {
        a.need(2, 2, "rendering quality N");
        int n = a.integer(1, "the samples per pixel side");
        if (n < 1 || n > max_samples) bad("rendering quality: 1 to " + std::to_string(max_samples) + " samples per pixel side");
        if (run) need_scene().rendering().set_samples(n);
    } else if (a[0] == "keep-z" || a[0] == "real-color") {
        a.need(2, 2, "rendering keep-z|real-color on|off");
        bool on = a.on_off(1);
        if (!run) return;
        if (a[0] == "keep-z") need_scene().rendering().set_keep_z(on);
        else need_scene().rendering().set_real_color(on);
    } else {
        bad("rendering: effectors, settings, size, quality, keep-z or real-color expected: " + in_quotes(a[0]));
    }
}

void script_runner::do_host_render(const command& a, bool run) {
    a.need(0, 2, "host-render [FIRST [LAST]]");
    // The frames are inclusive and count from 0. One number renders that frame alone, "2 5"
    // renders frames 2 to 5, and no number stands for the whole scene, which is filled in below.
    int first = a.count() > 0 ? a.integer(0, "the first frame") : 0;
    int last = a.count() > 1 ? a.integer(1, "the last frame") : first;
    if (a.count() > 1 && last < first) bad("host-render: the last frame lies before the first");
    if (first < 0) bad("host-render: frames count from 0");
    if (!run) return;
    // The length of the scene is known just when the line runs, as earlier lines may change it.
    // With 30 frames, last becomes 29. The upper limit is checked here for the same reason, and
    // not in the check pass.
    if (a.count() == 0) last = need_scene().get_frame_count() - 1;
    if (last >= need_scene().get_frame_count())
        fail("host-render: the scene has " + std::to_string(need_scene().get_frame_count()) + " frames");
    need_scene().rendering().host_render(first, last);
}

void script_runner::do_render(const command& a, bool run) {
    a.need(0, 0, "render");
    if (run) need_scene().rendering().render();
}

void script_runner::do_trace(const command& a, bool run) {
    a.need(1, 1, "trace on|off");
    bool on = a.on_off(0);
    if (run) host_.set_trace(on);
}

void script_runner::do_notify(const command& a, bool run) {
    interaction& io = host_.io();
    a.need(1, 1, "notify rerun|activate|scene-changed|shape");
    const std::string& what = a[0];
    if (what != "rerun" && what != "activate" && what != "scene-changed" && what != "shape")
        bad("notify: rerun, activate, scene-changed or shape expected: " + in_quotes(what));
    if (!run) return;
    // Called for its check alone; the lines below use window_ and services_ directly.
    need_window();
    // A rerun request has no result to print, and this path returns before the repaint that the
    // other notifications end with.
    if (what == "rerun") {
        foreign_call(io, [&] { window_->request_rerun(); });
        io.print("[notify] rerun");
        return;
    }
    scene_impl& s = need_scene();
    bool answered = false;
    foreign_call(io, [&] {
        answered = what == "activate"        ? window_->activated(&s)
                   : what == "scene-changed" ? window_->scene_changed(&s)
                                             : window_->active_shape_changed(&s, s.get_active_shape());
    });
    // The plug-in may have changed its controls in answer to the notification, so their faces are
    // drawn anew before the next command looks at them.
    services_->paint_all();
    io.print("[notify] " + what + ": " + (answered ? "true" : "false"));
}

void script_runner::do_show(const command& a, bool run) {
    a.need(1, 2, "show control ID | show controls | show scene | show rendering | show dialog ID | show window");
    const std::string& what = a[0];
    // Splits the words into those that take an id and those that don't. The two helpers check the
    // exact number of words again, since the bounds above cover both.
    if (what == "control" || what == "dialog") show_item(a, run);
    else if (what == "scene" || what == "rendering" || what == "window" || what == "controls") show_state(a, run);
    else bad("show: control, controls, scene, rendering, dialog or window expected: " + in_quotes(what));
}

void script_runner::show_item(const command& a, bool run) {
    const std::string& what = a[0];
    interaction& io = host_.io();
    a.need(2, 2, ("show " + what + " ID").c_str());
    int id = a.integer(1, "the id");
    if (!run) return;
    if (what == "dialog") {
        auto lines = host_.kept_dialogs().describe(id);
        io.print("dialog " + hex_id(id) + (lines.empty() ? ": nothing kept" : ":"));
        for (auto& l : lines) io.print("  " + l);
        return;
    }
    const control_record& c = need_window().at(id);
    io.print(control_line(c));
    io.print("  help " + in_quotes(plugin_to_utf8(c.help.c_str())));
    if (c.kind == control_kind::popup) io.print("  items " + in_quotes(plugin_to_utf8(c.items.c_str())));
    if (!c.menu.empty()) io.print("  menu " + in_quotes(plugin_to_utf8(c.menu.c_str())));
    if (c.paints_itself) io.print("  paints itself: " + std::to_string(c.face.size()) + " drawing calls");
}

void script_runner::show_state(const command& a, bool run) {
    const std::string& what = a[0];
    interaction& io = host_.io();
    a.need(1, 1, ("show " + what).c_str());
    if (!run) return;
    if (what == "controls") {
        for (const auto& c : need_window().controls()) io.print(control_line(*c));
        return;
    }
    if (what == "window") {
        window_services_impl& w = need_window();
        // The frame rectangle starts as zeros and is filled in by the call below.
        window_rect r = w.window(), f{};
        w.get_window_frame_rect(f);
        io.print("window " + rect_text(r) + " (" + std::to_string(r.right - r.left) + " x " +
                 std::to_string(r.bottom - r.top) + ") frame " + rect_text(f) + " controls " +
                 std::to_string(w.controls().size()) + " refreshed " + std::to_string(w.refresh_window_count()));
        return;
    }
    scene_impl& s = need_scene();
    if (what == "scene") {
        const camera_setup& c = s.camera();
        io.print("scene " + in_quotes(s.name()) + (s.get_modified() ? " modified" : " unmodified") + " frame " +
                 number_text(s.current_frame()) + " of " + std::to_string(s.get_frame_count()) +
                 " camera position " + number_text(c.position.x) + " " + number_text(c.position.y) + " " +
                 number_text(c.position.z) + " target " + number_text(c.target.x) + " " +
                 number_text(c.target.y) + " " + number_text(c.target.z) + " fov " + number_text(c.fov_degrees));
    } else {
        rendering_impl& r = s.rendering();
        std::string chain;
        // An id of 0 in the chain is printed as a bare 0, which sets it apart from real ids in
        // their eight-digit form.
        for (int id : r.chain()) chain += " " + (id ? hex_id(id) : std::string("0"));
        io.print("rendering size " + std::to_string(r.width()) + "x" + std::to_string(r.height()) + " keep-z " +
                 (r.get_keep_z() ? "on" : "off") + " real-color " + (r.get_real_color() ? "on" : "off") +
                 " chain " + std::to_string(r.count_effectors()) + ":" + chain);
    }
}

void script_runner::do_expect(const command& a, bool run) {
    a.need(1, 1000, "expect message|not-message|box|not-box TEXT | expect file PATH [bytes=N] | expect no-file PATH | expect control ID label|help|value TEXT | expect count WHAT N");
    const std::string& what = a[0];
    if (what == "message" || what == "not-message" || what == "box" || what == "not-box") expect_lines(a, run);
    else if (what == "file" || what == "no-file") expect_file(a, run);
    else if (what == "control") expect_control(a, run);
    else if (what == "count") expect_count(a, run);
    else bad("expect: message, not-message, box, not-box, file, no-file, control or count expected: " + in_quotes(what));
}

void script_runner::expect_lines(const command& a, bool run) {
    const std::string& what = a[0];
    interaction& io = host_.io();
    if (a.count() < 2) bad("usage: expect " + what + " TEXT");
    // The words are joined, so a text of several words needs no quotes.
    std::string text = a.rest(1);
    if (!run) return;
    bool messages = what == "message" || what == "not-message";
    bool wanted = what == "message" || what == "box";
    // Searches everything written since the interaction began recording, not just the last
    // command's lines. A "not-message" therefore also fails on a text from much earlier in the
    // script.
    const auto& lines = messages ? io.messages() : io.boxes();
    const char* kind = messages ? "messages" : "boxes and questions";
    // One comparison serves the four forms: a wanted text that is missing and an unwanted one that
    // is there both make the two sides differ.
    if (contains_line(lines, text) != wanted)
        fail("expect " + what + " " + in_quotes(text) + ": " + (wanted ? "not found; " : "found; ") +
             last_lines(lines, kind));
}

void script_runner::expect_file(const command& a, bool run) {
    const std::string& what = a[0];
    a.need(2, what == "file" ? 3 : 2, what == "file" ? "expect file PATH [bytes=N]" : "expect no-file PATH");
    // -1 means that no size was asked for. 0 is a real expectation, so bytes=0 checks for an empty
    // file.
    long long bytes = -1;
    if (a.count() == 3) {
        std::string key, value;
        int n = 0;
        if (!split_option(a[2], key, value) || key != "bytes" || !parse_int(value, n) || n < 0)
            bad("expect file: bytes=N expected: " + in_quotes(a[2]));
        bytes = n;
    }
    if (!run) return;
    std::string path = resolve_path(a[1]);
    std::error_code ec;
    // True for a folder too, so "expect file" without bytes= accepts one, and "expect no-file"
    // fails on one.
    bool exists = fs::exists(host_path(path), ec);
    if (what == "no-file") {
        if (exists) fail("expect no-file " + path + ": it exists");
        return;
    }
    if (!exists) fail("expect file " + path + ": there is no such file");
    if (bytes >= 0) {
        // A size can be compared for a regular file alone, so a folder gets a message of its own
        // here.
        if (!fs::is_regular_file(host_path(path), ec)) fail("expect file " + path + ": it is not a file");
        auto size = fs::file_size(host_path(path), ec);
        if (ec || static_cast<long long>(size) != bytes)
            fail("expect file " + path + ": " + std::to_string(bytes) + " bytes expected, found " +
                 (ec ? std::string("no size") : std::to_string(size)));
    }
}

void script_runner::expect_control(const command& a, bool run) {
    if (a.count() < 4) bad("usage: expect control ID label|help|value TEXT");
    int id = a.integer(1, "the control id");
    const std::string& field = a[2];
    if (field != "label" && field != "help" && field != "value")
        bad("expect control: label, help or value expected: " + in_quotes(field));
    std::string text = a.rest(3);
    int value = 0;
    // The number is parsed in the check pass, so a wrong one is found before the script runs.
    if (field == "value" && !parse_int(text, value)) bad("expect control value: a whole number expected");
    if (!run) return;
    const control_record& c = need_window().at(id);
    // A value must match exactly, while a label or help text just has to contain the given text,
    // compared in UTF-8.
    if (field == "value") {
        if (c.value != value)
            fail("expect control " + std::to_string(id) + " value " + text + ": found " + std::to_string(c.value));
        return;
    }
    std::string found = plugin_to_utf8((field == "label" ? c.shown_text() : c.help).c_str());
    if (found.find(text) == std::string::npos)
        fail("expect control " + std::to_string(id) + " " + field + " " + in_quotes(text) + ": found " + in_quotes(found));
}

void script_runner::expect_count(const command& a, bool run) {
    if (a.count() < 3 || a.count() > 4) bad("usage: expect count update-views|update-image-window|refresh-window N | expect count refresh ID N");
    const std::string& counter = a[1];
    // The refresh counter belongs to a single control and takes its id as an extra word; the
    // others belong to the scene, the image window or the plug-in window. This shifts the place of
    // N from word 2 to word 3.
    bool per_control = counter == "refresh";
    if (!per_control && counter != "update-views" && counter != "update-image-window" && counter != "refresh-window")
        bad("expect count: update-views, update-image-window, refresh-window or refresh expected: " + in_quotes(counter));
    if (a.count() != (per_control ? 4u : 3u)) bad("usage: expect count " + counter + (per_control ? " ID N" : " N"));
    int id = per_control ? a.integer(2, "the control id") : 0;
    int n = a.integer(per_control ? 3 : 2, "the count");
    if (!run) return;
    // The conditional evaluates just the branch that applies, so counting view updates works
    // without an open window.
    int found = counter == "update-views"          ? need_scene().update_views_count()
                : counter == "update-image-window" ? need_scene().rendering().update_image_window_count()
                : counter == "refresh-window"      ? need_window().refresh_window_count()
                                                   : need_window().at(id).refresh_count;
    if (found != n)
        fail("expect count " + counter + (per_control ? " " + std::to_string(id) : std::string()) + " " +
             std::to_string(n) + ": found " + std::to_string(found));
}

void script_runner::do_snapshot(const command& a, bool run) {
    a.need(2, 2, "snapshot window FILE.svg | snapshot image FILE.png");
    if (a[0] != "window" && a[0] != "image") bad("snapshot: window or image expected: " + in_quotes(a[0]));
    if (!run) return;
    std::string path = resolve_path(a[1]);
    make_parent_folders(path);
    if (a[0] == "window") {
        window_services_impl& w = need_window();
        // Paints first, so that the picture shows the controls as they are now and not as they
        // were last drawn.
        w.paint_all();
        write_window_svg(w, path);
    } else {
        image_impl& image = host_.image_window();
        if (!image.has_image()) fail("snapshot image: the image window is empty");
        if (!image.write_png_file(utf8_to_plugin(path))) fail("snapshot image: cannot write " + path);
    }
}

void script_runner::do_delete(const command& a, bool run) {
    const std::string& command = a.word();
    a.need(1, 1, (command + " PATH").c_str());
    if (!run) return;
    std::string path = resolve_path(a[0]);
    std::error_code ec;
    // Takes a file or a folder with everything in it. A path that doesn't exist is no error, so a
    // script can clear its output folder without asking whether an earlier run left one.
    fs::remove_all(host_path(path), ec);
    if (ec) fail(command + " " + path + ": " + ec.message());
    if (command == "replace-with-file") {
        // "out/" has to become "out" before a file of that name can be created. The loop stops at
        // one character, so a path that is just a separator isn't emptied.
        std::string p = path;
        while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
        // This works because the removal above comes first: a file can't be opened for writing
        // where a folder still stands. Binary mode keeps the line end as a single byte on each
        // platform, so the file has the same 13 bytes everywhere.
        std::ofstream f(host_path(p), std::ios::binary);
        f << "not a folder\n";
        if (!f) fail("replace-with-file: cannot write " + p);
    }
}

} // namespace reference_host
