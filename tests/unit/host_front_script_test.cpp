// Host scripts: the tokenizer, number words, and the interpreter run in-process against a small
// window of the test's own (statuses, events, answers, hooks, pictures, clean shutdown).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/renderer.h"
#include "core/host_application.h"
#include "core/section_record.h"
#include "front/script_runner.h"
#include "front/script_text.h"
#include "front/terminal.h"
#include "sdk/implements.h"

using namespace reference_host;
namespace fs = std::filesystem;

TEST(HostFrontScriptText, TokenizerSplitsQuotesAndComments) {
    // Inside quotes a doubled quote stands for one quote, and a backslash is an ordinary
    // character, so a folder path may end in one. Outside quotes a # ends the line even in the
    // middle of a word, and a quote after it is not looked at. A quoted empty string is a word of
    // its own, while an empty line has none.
    struct row {
        const char* line;
        std::vector<std::string> words;
    } rows[] = {
        {"press 7", {"press", "7"}},
        {"  echo\t\"two words\"   x ", {"echo", "two words", "x"}},
        {"answer ok 2=\"a b\" 3=1", {"answer", "ok", "2=a b", "3=1"}},
        {"echo \"say \"\"hi\"\"\"", {"echo", "say \"hi\""}},
        {"echo a # a comment \"with quote", {"echo", "a"}},
        {"echo \"# no comment\"", {"echo", "# no comment"}},
        {"echo a#b", {"echo", "a"}},
        {"# only a comment", {}},
        {"", {}},
        {"echo \"\"", {"echo", ""}},
        {"answer folder \"C:\\dir\\\"", {"answer", "folder", "C:\\dir\\"}},
    };
    for (const row& r : rows) EXPECT_EQ(tokenize(r.line), r.words) << r.line;
    EXPECT_THROW(tokenize("echo \"not closed"), script_error);
    // The first quote opens the word and the next two are an escaped quote, so nothing closes it.
    EXPECT_THROW(tokenize("echo \"\"\""), script_error);
}

TEST(HostFrontScriptText, ReadScriptKeepsLineNumbersAndStripsEncodingMarks) {
    std::istringstream in("\xEF\xBB\xBFwindow open\r\n\r\n# note\r\n  press 7\r\n");
    auto lines = read_script(in);
    // The blank line and the comment are dropped but still counted, so "press 7" keeps its number
    // 4 from the file.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].number, 1);
    EXPECT_EQ(lines[0].words, (std::vector<std::string>{"window", "open"}));
    EXPECT_EQ(lines[1].number, 4);
    EXPECT_EQ(lines[1].words, (std::vector<std::string>{"press", "7"}));

    std::istringstream broken("echo fine\n\necho \"broken\n");
    // Caught by hand to look at the line number, which must be that of the broken line, with the
    // blank one before it counted.
    try {
        read_script(broken);
        FAIL() << "no error";
    } catch (const script_error& e) {
        EXPECT_EQ(e.line, 3);
    }
}

TEST(HostFrontScriptText, NumberWordsAreStrict) {
    // clang-format off
    struct row {
        // Hexadecimal words may use all 32 bits, so 0xFFFFFFFF is taken and comes out as -1, while
        // decimal words must fit a signed int. The smallest int is written as a subtraction
        // because 2147483648 by itself does not fit one. For refused words the value is not
        // compared.
        const char* word;
        bool ok;
        int value;
    } rows[] = {{"12", true, 12},          {"-3", true, -3},       {"+5", true, 5},
                {"0x42000200", true, 0x42000200}, {"0xFFFFFFFF", true, -1}, {"0x", false, 0},
                {"12a", false, 0},         {"", false, 0},         {"99999999999", false, 0},
                {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0}, {"0x1FFFFFFFF", false, 0},
                {"0x-1", false, 0},        {"1.5", false, 0},      {" 1", false, 0}};
    // clang-format on
    for (const row& r : rows) {
        int v = 0;
        EXPECT_EQ(parse_int(r.word, v), r.ok) << r.word;
        if (r.ok) {
            EXPECT_EQ(v, r.value) << r.word;
        }
    }
    float f = 0;
    EXPECT_TRUE(parse_float("2.5", f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    // Refused although the C library's strtof would read it as a number; 1e400 is beyond the range
    // of a float.
    EXPECT_FALSE(parse_float("nan", f));
    EXPECT_FALSE(parse_float("1e400", f));
    EXPECT_FALSE(parse_float("3x", f));
}

namespace {

constexpr int probe_window_id = 0x4F000001;
// Lives outside the window because destructors write to it when the window is already going away.
// It is not emptied between tests, so a test that reads it has to clear it first.
std::vector<std::string> shutdown_log;

// A small plug-in window: a question button, a dialog button, a picker button, a popup, a button
// with a menu and a static text that shows what happened.
class probe_window : public implements<window_interface> {
public:
    // A plain pointer: the host has to outlive the window, which the fixture's TearDown sees to by
    // dropping the runner first.
    explicit probe_window(host_interface* host) : host(host) {}
    ~probe_window() override { shutdown_log.push_back("window released"); }

    // Passes its events on to the window by id, so one switch there handles every control. The
    // pointer back is not counted and relies on controls being deleted before their window.
    struct control : button_class {
        control(window_services_interface* s, int id, probe_window* w) : button_class(s, id), w(w) {}
        ~control() override { shutdown_log.push_back("control " + std::to_string(id) + " deleted"); }
        void handle() override { w->handle(id); }
        probe_window* w;
    };

    int get_plugin_id() override { return probe_window_id; }
    void layout() override {
        auto* s = host->get_window_services();
        s->create_button(1, 2, 0, 40, 15, "ask");
        // The place_ values position a control relative to the one created before it, so the order
        // of these calls decides the layout.
        s->create_button(2, place_after + 2, place_same, 40, 15, "dialog");
        s->create_button(3, place_after + 2, place_same, 40, 15, "pick");
        s->create_popup(4, 2, place_after + 2, 0, 60, "none|one|two");
        s->create_button(5, place_after + 2, place_same, 40, 15, "menu");
        s->create_static_text(6, 2, place_after + 2, 120, 15, "");
        // The controls are not kept here: once registered they belong to the host side, which
        // deletes them when the window closes. The last test watches the order.
        for (int id = 1; id <= 6; ++id) s->register_control(probe_window_id, id, new control(s, id, this));
        s->set_button_menu(5, "first|second");
    }
    int startup(int, scene_interface* scene, int) override {
        char name[64] = {};
        scene->get_scene_name(name, sizeof name);
        // Control 6 already has to exist for this text to show, so startup depends on layout
        // having run.
        show(std::string("started with ") + name);
        return 0;
    }
    bool active_shape_changed(scene_interface*, shape_interface* shape) override {
        // There may be no active shape, so the pointer is tested before it is used. The stream is
        // only looked up to see whether it exists, and the temporary lets go of it at once.
        bool has = shape && ref_ptr<stream_interface>(shape->find_attribute_stream(0x4F000009));
        show(has ? "shape has 0x4F000009" : "shape lacks 0x4F000009");
        return true;
    }
    void handle(int id) {
        auto* s = host->get_window_services();
        switch (id) {
        case 1: show(host->show_message_box("Proceed?", true) ? "yes" : "no"); break;
        case 2: {
            ref_ptr<dialog_interface> d(host->create_dialog(0));
            d->set_title("Probe settings");
            d->append_item(0, dialog_item_kind::integer, "Count");
            // Closes the list of items and comes before ask. The item number 0 is what a script's
            // "answer ok 0=7" refers to.
            d->finish_items();
            int count = -1;
            // The value is read only after an accepted dialog; a cancelled one leaves count alone.
            if (d->ask()) {
                d->get_int(0, count);
                show("count " + std::to_string(count));
            } else {
                show("cancelled");
            }
            break;
        }
        case 3: {
            // The window handle is used as a picker here, which holds where pickers are scripted;
            // the test that presses this button is skipped elsewhere. A null handle counts as "not
            // picked".
            auto* picker = static_cast<file_picker_interface*>(host->get_window_handle());
            char path[260] = "unchanged";
            bool ok = picker && picker->pick_folder("Probe folder", path, sizeof path);
            show(ok ? std::string("picked ") + path : "not picked");
            break;
        }
        case 4: show("popup " + std::to_string(s->get_control_value(4))); break;
        // Choices count from 0. A plain press without a menu choice gives -1, as the event test
        // expects.
        case 5: show("menu " + std::to_string(s->get_menu_choice(5))); break;
        default: break;
        }
    }
    // The only way the window reports anything: tests read the label of control 6. Services may be
    // null once the window is closed, and then there is nothing to write to.
    void show(const std::string& text) {
        if (auto* s = host->get_window_services()) {
            s->set_control_label(6, text.c_str());
            s->refresh_control(6);
        }
    }
    host_interface* host;
};

// A host in a private application folder, with the probe window offered in-process.
struct HostFrontScript : ::testing::Test {
    void SetUp() override {
        app = fs::temp_directory_path() /
              ("tolvex-hostfront-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(app);
        // The folder and its plugins subfolder exist before the host is built on them.
        fs::create_directories(app / "plugins");
        io = std::make_unique<interaction>();
        io->quiet = true;
        host = std::make_unique<host_application>(app.string() + "/", *io);
        // Only registers the window. The factory runs when a script opens it, and by then host is
        // set.
        host->plugins().register_factory(window_iid, probe_window_id, "Probe window", [this]() -> unknown_interface* {
            auto* w = new probe_window(host.get());
            w->AddRef();
            return w;
        });
        runner = std::make_unique<script_runner>(*host);
    }
    void TearDown() override {
        // The order matters: the runner holds the window, which points to the host, and the host
        // refers to io. The folder goes last, when nothing uses it any more.
        runner.reset();
        host.reset();
        io.reset();
        fs::remove_all(app);
    }
    // Runs a script on the fixture's one runner, so an open window and anything scheduled carry
    // over to the next call in the same test.
    int run(const std::string& text) {
        std::istringstream in(text);
        return runner->run(in, "test");
    }
    std::string shown() { return runner->window() ? runner->window()->at(6).caption : "(no window)"; }

    fs::path app;
    std::unique_ptr<interaction> io;
    std::unique_ptr<host_application> host;
    std::unique_ptr<script_runner> runner;
};

} // namespace

TEST_F(HostFrontScript, StatusesOfARun) {
    struct row {
        const char* script;
        int status;
    } rows[] = {
        {"echo hello\n# nothing else\n", status_ok},
        {"frobnicate 1\n", status_failed},            // unknown command
        {"press seven\n", status_failed},             // bad argument
        {"window resize 10 10 5 5\n", status_failed}, // bad rectangle
        {"press 1\n", status_failed},                 // no window open
        {"expect message \"never said\"\n", status_failed},
        {"answer yes\n", status_answers_left},
        {"window open\npress 1\n", status_unanswered},             // a question, nothing queued
        {"window open\nanswer ok\npress 1\n", status_unanswered},  // a dialog answer for a question
        {"window open\nanswer yes\npress 2\n", status_unanswered}, // a question answer for a dialog
        {"window open\nanswer yes\npress 1\nexpect box Proceed?\n", status_ok},
        {"window open\nanswer yes\nanswer no\npress 1\n", status_answers_left},
        {"window open\nchoose 4 three\n", status_failed}, // no such item
        {"window open\npress 6\n", status_failed},        // a static text is not a button
    };
    for (const row& r : rows) {
        // Each row gets a new host, so that windows and left-over answers of one row cannot change
        // the status of the next. Ending with SetUp leaves a complete fixture for the TearDown
        // that the framework calls itself.
        TearDown();
        SetUp();
        EXPECT_EQ(run(r.script), r.status) << r.script;
    }
}

TEST_F(HostFrontScript, EveryLineIsCheckedBeforeTheFirstRuns) {
    // The first line is fine and the second is not. No file may appear, which shows that the whole
    // script is checked before anything runs.
    EXPECT_EQ(run("replace-with-file made.txt\nanswer maybe\n"), status_failed);
    EXPECT_FALSE(fs::exists(app / "made.txt"));
    EXPECT_EQ(run("replace-with-file made.txt\n"), status_ok);
    EXPECT_TRUE(fs::is_regular_file(app / "made.txt")); // relative to the application folder
}

TEST_F(HostFrontScript, EventsReachTheControlsWithTheirValues) {
    ASSERT_EQ(run("window open\n"), status_ok);
    EXPECT_EQ(shown(), "started with untitled");
    // The rows share one open window and run in this order. "press 5" after "menu 5 0" must give
    // -1, so an earlier menu choice may not stick to a later press.
    struct row {
        const char* script;
        const char* shown;
    } rows[] = {
        {"choose 4 2\n", "popup 2"},
        {"choose 4 one\n", "popup 1"},
        {"menu 5 second\n", "menu 1"},
        {"menu 5 0\n", "menu 0"},
        {"press 5\n", "menu -1"},
        {"answer no\npress 1\n", "no"},
        {"answer ok 0=7\npress 2\n", "count 7"},
        {"answer cancel\npress 2\n", "cancelled"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(run(r.script), status_ok) << r.script;
        EXPECT_EQ(shown(), r.shown) << r.script;
    }
    // Relies on what the rows left behind: the label of the last one, and value 1 from "choose 4
    // one", the last choice made in the popup.
    EXPECT_EQ(run("expect control 6 label cancelled\nexpect control 4 value 1\nexpect control 6 help \"\"\n"), status_ok);
    EXPECT_EQ(run("expect control 4 value 2\n"), status_failed);
}

TEST_F(HostFrontScript, PickersAreAnsweredFromTheQueue) {
    if (!pickers_are_scripted()) GTEST_SKIP() << "system pickers on this target";
    ASSERT_EQ(run("window open\nanswer folder out/kept\npress 3\n"), status_ok);
    // A relative path in an answer is taken from the application folder, as for other files in a
    // script.
    std::string expected = host->app_folder() + "out/kept";
    EXPECT_EQ(shown(), "picked " + expected);
    ASSERT_EQ(run("answer cancel\npress 3\n"), status_ok);
    EXPECT_EQ(shown(), "not picked");
    // An answer of the wrong kind does not serve the question, so the status is the same as with
    // no answer queued.
    EXPECT_EQ(run("answer file a.mov\npress 3\n"), status_unanswered); // a file for a folder picker
}

TEST_F(HostFrontScript, ASectionRecordNamesTheFolderAndTheMovie) {
    ASSERT_EQ(run("scene new clip frames=7 rate=12\nscene section-record 2 movie=clip/a.mov\n"), status_ok);
    section_record record;
    ASSERT_TRUE(read_section_record(*host->scene(), 2, record));
    EXPECT_EQ(record.movie_file, runner->resolve_path("clip/a.mov"));
    // Naming a path sets the flag that goes with it and leaves the other flag off.
    EXPECT_TRUE(record.specify_movie_file);
    EXPECT_FALSE(record.specify_work_folder);
    EXPECT_EQ(record.mode, 0);
    EXPECT_EQ(record.total_frames, 7) << "a new record takes the scene's animation settings";
    EXPECT_EQ(record.frame_rate, 12);

    // A record the scene holds keeps what the command does not name.
    record.mode = 1;
    record.total_frames = 5;
    // Stored back with values that differ from the scene's defaults, 5 frames instead of 7, so
    // that a record rebuilt from defaults would be noticed.
    ASSERT_TRUE(write_section_record(*host->scene(), 2, record));
    ASSERT_EQ(run("scene section-record 2 folder=kept/\n"), status_ok);
    section_record again;
    ASSERT_TRUE(read_section_record(*host->scene(), 2, again));
    EXPECT_EQ(again.work_folder, runner->resolve_path("kept/"));
    EXPECT_TRUE(again.specify_work_folder);
    EXPECT_EQ(again.movie_file, record.movie_file);
    EXPECT_EQ(again.mode, 1);
    EXPECT_EQ(again.total_frames, 5);

    // In order: a section number out of range, no setting at all, an unknown setting, an empty
    // value, the same setting twice, and a path of 300 characters, which is too long.
    const std::string bad_lines[] = {"scene section-record 6 movie=a.mov", "scene section-record 0",
                                     "scene section-record 0 film=a.mov", "scene section-record 0 movie=",
                                     "scene section-record 0 movie=a.mov movie=b.mov",
                                     "scene section-record 0 movie=" + std::string(300, 'p')};
    for (const std::string& bad : bad_lines) {
        EXPECT_EQ(run(bad + "\n"), status_failed) << bad;
        // A refused line must not leave a half-filled record in the scene.
        EXPECT_FALSE(read_section_record(*host->scene(), 0, record)) << bad;
    }
}

TEST_F(HostFrontScript, TheActiveShapeNotifiesTheWindow) {
    ASSERT_EQ(run("window open\nshape new cube\nshape select cube\n"), status_ok);
    // The shape was already selected, so the new label shows that a change of its attributes
    // notifies the window as well.
    ASSERT_EQ(run("shape attribute 0x4F000009 on\n"), status_ok);
    EXPECT_EQ(shown(), "shape has 0x4F000009");
    ASSERT_EQ(run("shape attribute 0x4F000009 off\n"), status_ok);
    EXPECT_EQ(shown(), "shape lacks 0x4F000009");
    // With nothing selected there is no shape to change, so the command fails.
    EXPECT_EQ(run("shape select none\nshape attribute 0x4F000009 on\n"), status_failed);
}

TEST_F(HostFrontScript, CommandsRunWhileTheHostRendersTheirFrame) {
    ASSERT_EQ(run("scene new clip frames=3 size=16x12\nwindow open\n"), status_ok);
    // Commands for a frame wait until that frame is rendered. This run only reaches frame 1, so
    // the command for frame 2 stays pending without spoiling the status, and the next run carries
    // it out.
    ASSERT_EQ(run("answer yes\nat-frame 1 press 1\nat-frame 2 choose 4 two\nhost-render 0 1\n"), status_ok);
    EXPECT_EQ(shown(), "yes"); // frame 1 rendered: its command ran
    ASSERT_EQ(run("host-render 2 2\n"), status_ok);
    EXPECT_EQ(shown(), "popup 2");
    // A failure inside a rendering ends the run after the command that rendered.
    EXPECT_EQ(run("at-frame 0 expect message nowhere\nhost-render 0 0\necho not reached\n"), status_failed);
}

TEST_F(HostFrontScript, SnapshotIsAPictureOfTheWindowRectangle) {
    // The rectangle is given as left, top, right and bottom, so the picture is 210 - 10 = 200 wide
    // and 140 - 40 = 100 high.
    ASSERT_EQ(run("window resize 10 40 210 140\nwindow open\nanswer no\npress 1\nsnapshot window shot.svg\n"), status_ok);
    std::ifstream f(app / "shot.svg");
    std::stringstream svg;
    svg << f.rdbuf();
    EXPECT_NE(svg.str().find("width=\"200\" height=\"100\""), std::string::npos) << svg.str();
    EXPECT_NE(svg.str().find(">no</text>"), std::string::npos);
    EXPECT_NE(svg.str().find(">none</text>"), std::string::npos); // the popup's current item
}

TEST_F(HostFrontScript, ClosingDestroysControlsBeforeTheWindow) {
    ASSERT_EQ(run("window open\n"), status_ok);
    // Drops what the windows of earlier tests logged.
    shutdown_log.clear();
    runner.reset(); // the end of a run: the window goes with its runner
    // Six controls and the window. The controls go in reverse order of registration, so control 6
    // comes first, control 1 is at index 5 and the window they point back to follows last.
    ASSERT_EQ(shutdown_log.size(), 7u);
    EXPECT_EQ(shutdown_log.front(), "control 6 deleted");
    EXPECT_EQ(shutdown_log[5], "control 1 deleted");
    EXPECT_EQ(shutdown_log.back(), "window released");
    // With the window gone the host offers no services any more, the case that show() checks for.
    EXPECT_EQ(host->get_window_services(), nullptr);
}
