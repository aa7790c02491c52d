/*
 * These tests drive the host's dialogs end to end: items are appended, preset, asked and read
 * back, while the settings file in the fixture's folder carries kept values from one dialog or
 * host to the next. Answers are queued on an interaction object before ask is called, so no user
 * is needed, and a dialog without a fitting answer raises missing_answer. Values are kept per
 * dialog id, which is why several tests open a second dialog with the same id to see what was
 * stored. The later tests cover damaged or unwritable settings files and the exact wording of item
 * lines.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "unit/support/host_core_fixture.h"

using namespace reference_host;
using host_core_test::host_fixture;

namespace {

constexpr int dialog_id = 0x42000777;

// Builds one dialog with an item of each value kind, numbered 0 to 4, and returns it before
// finish_items, so that each test decides when or whether to make that call. The choice text
// carries both label and choices: "Mode/first/second/third" gives the label Mode and the choices 0
// to 2.
ref_ptr<dialog_interface> make_dialog(host_application& host, int id) {
    ref_ptr<dialog_interface> d(host.create_dialog(id));
    d->set_title("Options");
    d->append_item(0, dialog_item_kind::integer, "Count");
    d->append_item(1, dialog_item_kind::check_box, "Enabled");
    d->append_item(2, dialog_item_kind::real_number, "Scale");
    d->append_item(3, dialog_item_kind::choice, "Mode/first/second/third");
    d->append_item(4, dialog_item_kind::text, "Name");
    return d;
}

// A confirmed answer, with the item values given as text by item number, in the form a script
// would supply them.
answer ok(std::map<int, std::string> items) { return answer{answer_kind::ok, std::move(items), {}}; }

} // namespace

using HostCoreDialog = host_fixture;

// Nothing was kept for this id, so the getters must not write at all. The starting values differ
// from zero, false and the empty string, so a getter that stored a default would be noticed.
TEST_F(HostCoreDialog, GetOnAnItemWithoutValueLeavesTheVariable) {
    auto d = make_dialog(*host, dialog_id);
    d->finish_items();
    int count = 17, choice = 5;
    bool enabled = true;
    float scale = 2.5f;
    char text[16] = "keep";
    d->get_int(0, count);
    d->get_bool(1, enabled);
    d->get_float(2, scale);
    d->get_choice(3, choice);
    EXPECT_FALSE(d->get_text(4, text, sizeof text));
    EXPECT_EQ(count, 17);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(scale, 2.5f);
    EXPECT_EQ(choice, 5);
    EXPECT_STREQ(text, "keep");
}

// The values go in as text and come back typed: "third" is read as index 2 and "0.25" as 0.25f.
// The spaces and the percent sign in the name matter because the settings file writes such
// characters as percent escapes.
TEST_F(HostCoreDialog, ConfirmedValuesAreKeptAcrossHostInstancesOnTheSameFolder) {
    {
        auto d = make_dialog(*host, dialog_id);
        d->finish_items();
        io.queue(ok({{0, "12"}, {1, "on"}, {2, "0.25"}, {3, "third"}, {4, "hello world %"}}));
        EXPECT_TRUE(d->ask());
    }
    // The first host is gone before the second one opens the folder, so the values can only have
    // come from the settings file.
    host.reset();
    interaction io2;
    io2.quiet = true;
    host_application second(folder, io2);
    auto d = make_dialog(second, dialog_id);
    int count = 0, choice = 0;
    bool enabled = false;
    float scale = 0;
    char text[32] = {};
    // Each appended item takes its kept value, before finish_items.
    d->get_int(0, count);
    d->get_bool(1, enabled);
    d->get_float(2, scale);
    d->get_choice(3, choice);
    ASSERT_TRUE(d->get_text(4, text, sizeof text));
    EXPECT_EQ(count, 12);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(scale, 0.25f);
    EXPECT_EQ(choice, 2);
    EXPECT_STREQ(text, "hello world %");
    // Text cut to the buffer, always terminated.
    char small[4];
    // Four bytes hold three characters and the terminator, so "hello world %" is cut to "hel".
    ASSERT_TRUE(d->get_text(4, small, sizeof small));
    EXPECT_STREQ(small, "hel");
}

// Presets made before finish_items lose to kept values, and those made after it win. Here 5 is
// stored, 99 is set early and gives way to 5, then 77 is set late and is seen in this dialog only,
// so the next dialog reads 5 again.
TEST_F(HostCoreDialog, PresetRuleFinishItemsLoadsKeptValuesAgain) {
    {
        auto d = make_dialog(*host, dialog_id);
        d->set_int(0, 5);
        d->store_values();
    }
    auto d = make_dialog(*host, dialog_id);
    d->set_int(0, 99);
    d->finish_items();
    int count = 0;
    d->get_int(0, count);
    EXPECT_EQ(count, 5) << "finish_items takes the kept values again";
    d->set_int(0, 77); // set after finish_items stays, but is not kept
    d->get_int(0, count);
    EXPECT_EQ(count, 77);
    auto again = make_dialog(*host, dialog_id);
    again->get_int(0, count);
    EXPECT_EQ(count, 5);

    // A dialog with id 0 keeps nothing.
    auto anonymous = make_dialog(*host, 0);
    anonymous->set_int(0, 3);
    anonymous->store_values();
    auto anonymous2 = make_dialog(*host, 0);
    anonymous2->finish_items();
    int untouched = -4;
    anonymous2->get_int(0, untouched);
    EXPECT_EQ(untouched, -4);
}

// The setters ending in _also write to the kept values immediately, so the cancelled ask cannot
// undo them. The plain set_int on item 2 reaches no other dialog, and scale stays at -1.
TEST_F(HostCoreDialog, SecondSettersKeepAtOnceCancelKeepsNothing) {
    auto d = make_dialog(*host, dialog_id);
    d->set_int_also(0, 8);
    d->set_bool_also(1, true);
    d->set_int(2, 1); // plain setter: not kept
    io.queue(answer{answer_kind::cancel, {}, {}});
    EXPECT_FALSE(d->ask());
    auto e = make_dialog(*host, dialog_id);
    e->finish_items();
    int count = 0;
    bool enabled = false;
    float scale = -1;
    e->get_int(0, count);
    e->get_bool(1, enabled);
    e->get_float(2, scale);
    EXPECT_EQ(count, 8);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(scale, -1.0f);
}

TEST_F(HostCoreDialog, AskWithoutAnAnswerRaisesMissingAnswer) {
    auto d = make_dialog(*host, dialog_id);
    try {
        d->ask();
        FAIL() << "ask answered without a queued answer";
    } catch (const missing_answer& m) {
        EXPECT_EQ(m.exit_status, 2);
        EXPECT_EQ(m.text, "unexpected dialog: Options");
    }
    EXPECT_TRUE(io.has_unanswered());
    // A question's answer is not taken by a dialog.
    io.queue(answer{answer_kind::yes, {}, {}});
    // The queued yes is of the wrong kind for a dialog, so ask still throws and leaves it in the
    // queue, where the message box on the next line uses it up.
    EXPECT_THROW(d->ask(), missing_answer);
    EXPECT_TRUE(host->show_message_box("Go on?", true));
    io.queue(answer{answer_kind::no, {}, {}});
    EXPECT_FALSE(host->show_message_box("Go on?", true));
    // With false as its second argument the message box asks nothing: it returns true and needs no
    // queued answer.
    EXPECT_TRUE(host->show_message_box("Just so you know", false));
    EXPECT_THROW(host->show_message_box("Again?", true), missing_answer);
}

// A line is judged on its own, so a bad one costs only itself. The fields of an item line are its
// number, its kind and its value. Item 3 is lost because the dialog line above it has no id, and
// item 5 because its text ends in the incomplete escape %2.
TEST_F(HostCoreDialog, DamagedSettingsFileLosesOnlyTheDamagedLines) {
    {
        std::ofstream out(folder + settings_file_name, std::ios::binary | std::ios::trunc);
        out << "tolvex-host settings 1\n"
            << "dialog 1234\n"
            << "item 0 0 41\n"
            << "item 1 0 not-a-number\n"
            << "item 2 99 5\n"
            << "item x\n"
            << "garbage line\n"
            << "dialog\n"
            << "item 3 0 7\n"
            << "dialog 99999999999999\n"
            << "dialog 1234\n"
            << "item 5 4 a%20b%2\n"
            << "item 6 4 a%20b\n";
    }
    host.reset();
    host = std::make_unique<host_application>(folder, io);
    const item_values* kept = host->kept_dialogs().find(1234);
    ASSERT_NE(kept, nullptr);
    // Items 0 and 6 remain. They stand under two separate "dialog 1234" lines, so a repeated
    // header adds to the dialog's values and does not replace them.
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ(kept->at(0).value, "41");
    EXPECT_EQ(kept->at(6).value, "a b");

    // Not a settings file at all: the host starts with nothing kept.
    {
        std::ofstream out(folder + settings_file_name, std::ios::binary | std::ios::trunc);
        out << "\x01\x02 random bytes\n";
    }
    host.reset();
    host = std::make_unique<host_application>(folder, io);
    EXPECT_TRUE(host->kept_dialogs().ids().empty());
}

TEST_F(HostCoreDialog, TraceOptionIsReadThroughTheOptionsDialog) {
    // A fresh dialog is made on each call, so the result shows the host's present trace setting
    // and not a value held by an older dialog.
    auto read_trace = [&] {
        ref_ptr<dialog_interface> d(host->create_dialog(options_dialog_id));
        d->finish_items();
        bool trace = false;
        d->get_bool(options_trace_item, trace);
        return trace;
    };
    EXPECT_FALSE(read_trace());
    host->set_trace(true);
    EXPECT_TRUE(read_trace());
    EXPECT_TRUE(host->trace());
    host->set_trace(false);
    EXPECT_FALSE(read_trace());
}

// The answer carries no script line here, so values that do not fit are passed over and the dialog
// still counts as confirmed. Item 0 keeps its preset 1, while items 1 and 3 stay without a value
// and their variables are untouched.
TEST_F(HostCoreDialog, BadAnswerValuesDoNotChangeTheItem) {
    auto d = make_dialog(*host, dialog_id);
    d->set_int(0, 1);
    io.queue(ok({{0, "twelve"}, {3, "fourth"}, {1, "maybe"}, {9, "1"}}));
    EXPECT_TRUE(d->ask());
    int count = 0, choice = -1;
    bool enabled = true;
    d->get_int(0, count);
    d->get_choice(3, choice);
    d->get_bool(1, enabled);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(choice, -1);
    EXPECT_TRUE(enabled);
}

TEST_F(HostCoreDialog, AnswerOfAScriptLineThatDoesNotFitIsThatLinesErrorAndConfirmsNothing) {
    const struct {
        std::map<int, std::string> items;
        const char* what;
    } cases[] = {
        {{{9, "1"}}, "no item 9"},
        {{{0, "twelve"}}, "item 0 needs an integer: twelve"},
        {{{1, "maybe"}}, "item 1 needs on or off: maybe"},
        {{{2, "wide"}}, "item 2 needs a number: wide"},
        {{{0, "3"}, {3, "fourth"}}, "item 3 has no choice fourth"},
    };
    for (const auto& c : cases) {
        // Starting each case with a new interaction keeps the unanswered mark of the case before
        // from satisfying the check at the end.
        io = interaction{};
        io.quiet = true;
        auto d = make_dialog(*host, dialog_id);
        d->finish_items();
        answer a = ok(c.items);
        // Having a line number turns a value that does not fit into an error with exit status 1,
        // where a missing answer has status 2.
        a.line = 12;
        io.queue(a);
        try {
            d->ask();
            ADD_FAILURE() << c.what << ": the dialog was confirmed";
        } catch (const missing_answer& m) {
            EXPECT_EQ(m.exit_status, 1) << c.what;
            EXPECT_EQ(m.line, 12) << c.what;
            EXPECT_EQ(m.text, std::string("answer ok: the dialog \"Options\": ") + c.what +
                                  "; its items:\n  item 0 integer \"Count\" -\n  item 1 check \"Enabled\" -\n"
                                  "  item 2 real \"Scale\" -\n  item 3 choice \"Mode\" - (0 \"first\", 1 \"second\", 2 \"third\")\n"
                                  "  item 4 text \"Name\" -");
        }
        EXPECT_TRUE(io.has_unanswered()) << c.what;
        // In the last case item 0 gets a good value, 3, yet it must not be kept either, because
        // item 3 of the same answer fails.
        EXPECT_EQ(host->kept_dialogs().find(dialog_id), nullptr) << c.what << ": values were kept";
    }
}

// Quotes inside labels, choices and text values are doubled, an item without a value shows "-",
// and group items show no value at all. A choice prints its index first and then its numbered
// list.
TEST_F(HostCoreDialog, ItemLinesShowKindLabelValueAndChoices) {
    ref_ptr<dialog_interface> d(host->create_dialog(0));
    d->set_title("Lines");
    d->append_item(0, dialog_item_kind::group_begin, "Group");
    d->append_item(1, dialog_item_kind::integer, "Count");
    d->append_item(2, dialog_item_kind::check_box, "On");
    d->append_item(3, dialog_item_kind::check_box, "Off");
    d->append_item(4, dialog_item_kind::real_number, "Scale");
    d->append_item(5, dialog_item_kind::choice, "Mode/a \"b\"/c");
    d->append_item(6, dialog_item_kind::text, "Say \"it\"");
    d->append_item(7, dialog_item_kind::integer, "Unset");
    d->append_item(8, dialog_item_kind::group_end, "Group");
    d->finish_items();
    d->set_int(1, -3);
    d->set_bool(2, true);
    d->set_bool(3, false);
    d->set_float(4, 0.5f);
    d->set_choice(5, 1);
    d->set_text(6, "x \"y\"");
    const std::vector<std::string> expected = {
        "item 0 group-begin \"Group\"",
        "item 1 integer \"Count\" -3",
        "item 2 check \"On\" on",
        "item 3 check \"Off\" off",
        "item 4 real \"Scale\" 0.5",
        "item 5 choice \"Mode\" 1 (0 \"a \"\"b\"\"\", 1 \"c\")",
        "item 6 text \"Say \"\"it\"\"\" \"x \"\"y\"\"\"",
        "item 7 integer \"Unset\" -",
        "item 8 group-end \"Group\"",
    };
    // item_lines is reached through dialog_impl, so the cast relies on create_dialog returning
    // that type.
    EXPECT_EQ(static_cast<dialog_impl*>(d.get())->item_lines(), expected);
}

// Both set_int_also calls try to save and fail, but the callback runs only once. The second dialog
// on the same host still reads 4, so the values live in memory for the run.
TEST_F(HostCoreDialog, UnwritableSettingsFileKeepsValuesForTheRunAndTellsOnce) {
    host.reset();
    // A folder that is not empty where the file should be.
    std::filesystem::create_directories(folder + settings_file_name);
    std::ofstream(folder + settings_file_name + tolvex::platform::path_separator + "x") << "x";
    host = std::make_unique<host_application>(folder, io);
    int told = 0;
    host->kept_dialogs().on_save_error = [&](const std::string&) { ++told; };
    auto d = make_dialog(*host, dialog_id);
    d->set_int_also(0, 3);
    d->set_int_also(0, 4);
    EXPECT_EQ(told, 1);
    auto e = make_dialog(*host, dialog_id);
    int count = 0;
    e->get_int(0, count);
    EXPECT_EQ(count, 4);
}
