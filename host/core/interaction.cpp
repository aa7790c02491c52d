#include "core/interaction.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "tolvex/platform/host_boundary.h"

namespace reference_host {

namespace {

void out_line(bool quiet, const std::string& line) {
    if (quiet) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string read_terminal_line(const std::string& prompt) {
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

bool is_question_answer(answer_kind k) { return k == answer_kind::yes || k == answer_kind::no || k == answer_kind::cancel; }
bool is_dialog_answer(answer_kind k) { return k == answer_kind::ok || k == answer_kind::cancel; }
bool is_picker_answer(answer_kind k) {
    return k == answer_kind::folder || k == answer_kind::file || k == answer_kind::cancel;
}

} // namespace

std::string script_quoted(const std::string& text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

void interaction::message(const std::string& text) {
    messages_.push_back(text);
    out_line(quiet, "[message] " + text);
}

void interaction::box(const std::string& text) {
    boxes_.push_back(text);
    out_line(quiet, "[box] " + text);
}

void interaction::question(const std::string& text) {
    boxes_.push_back(text);
    out_line(quiet, "[ask] " + text);
}

void interaction::print(const std::string& line) { out_line(quiet, line); }

// Noted first, so the run ends with it even where it leaves as an MSVC throw (inside a call into
// plug-in code on Windows), which the plug-in may take as a host error.
void interaction::unanswerable(const missing_answer& m) {
    note_unanswered(m);
    tolvex::platform::raise_host_exception_across_modules();
    throw m;
}

void interaction::unfit_answer(int line, const std::string& text) { unanswerable(missing_answer{1, text, line}); }

answer interaction::next_for_question(const std::string& text) {
    if (!answers_.empty() && is_question_answer(answers_.front().kind)) {
        answer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }
    if (interactive) {
        for (;;) {
            std::string line = read_terminal_line("yes or no? ");
            if (line == "y" || line == "yes") return answer{answer_kind::yes, {}, {}};
            if (line == "n" || line == "no" || std::cin.eof()) return answer{answer_kind::no, {}, {}};
        }
    }
    unanswerable(missing_answer{2, "unexpected question: " + text, 0});
}

answer interaction::next_for_dialog(const std::string& title) {
    if (!answers_.empty() && is_dialog_answer(answers_.front().kind)) {
        answer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }
    if (interactive) {
        // "ok" or "cancel", then lines "ID VALUE" for the items to change, an empty line ends.
        for (;;) {
            std::string line = read_terminal_line("dialog \"" + title + "\": ok or cancel? ");
            if (line == "cancel" || std::cin.eof()) return answer{answer_kind::cancel, {}, {}};
            if (line == "ok") break;
        }
        answer a{answer_kind::ok, {}, {}};
        for (;;) {
            std::string line = read_terminal_line("item value (empty line ends): ");
            if (line.empty()) break;
            std::istringstream in(line);
            int id = 0;
            if (!(in >> id)) continue;
            std::string value;
            std::getline(in >> std::ws, value);
            a.items[id] = value;
        }
        return a;
    }
    unanswerable(missing_answer{2, "unexpected dialog: " + title, 0});
}

answer interaction::next_for_picker(const std::string& title) {
    if (!answers_.empty() && is_picker_answer(answers_.front().kind)) {
        answer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }
    if (interactive) {
        std::string line = read_terminal_line(title + " (path, empty to cancel): ");
        if (line.empty()) return answer{answer_kind::cancel, {}, {}};
        bool folder = line.back() == '/' || line.back() == '\\';
        return answer{folder ? answer_kind::folder : answer_kind::file, {}, line};
    }
    unanswerable(missing_answer{2, "unexpected picker: " + title, 0});
}

} // namespace reference_host
