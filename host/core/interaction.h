// What the reference host prints and how it gets the user's answers: queued answers from a
// script, or the terminal when the run is interactive.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace reference_host {

enum class answer_kind { yes, no, ok, cancel, folder, file };

struct answer {
    answer_kind kind = answer_kind::ok;
    std::map<int, std::string> items; // answer ok: dialog item id -> value text
    std::string path;                 // answer folder / file
    int line = 0;                     // the script line that queued it; 0 from the terminal
};

// Raised when something asks for an answer that is not queued in a non-interactive run (status
// 2), or when the queued answer does not fit what it answers (status 1, a script error of the
// answer's line).
struct missing_answer {
    int exit_status; // 2, or 1 for an answer that does not fit
    std::string text; // "unexpected dialog: TITLE" / "unexpected question: TEXT" / "unexpected picker: TITLE"
    int line = 0;     // the script line of an answer that does not fit
};

// A word as a host script writes it: in double quotes, a quote inside doubled (read back as one
// word by the script's tokenizer). The host's lines use it for labels and texts.
std::string script_quoted(const std::string& text);

class interaction {
public:
    // Output: every line also kept for `expect`. Texts are UTF-8.
    void message(const std::string& text);     // "[message] TEXT"
    void box(const std::string& text);         // "[box] TEXT"
    void question(const std::string& text);    // "[ask] TEXT"
    void print(const std::string& line);       // any other line of the host's own

    const std::vector<std::string>& messages() const { return messages_; }
    const std::vector<std::string>& boxes() const { return boxes_; } // boxes and questions

    void queue(answer a) { answers_.push_back(std::move(a)); }
    // The next answer for a question (yes/no/cancel), a dialog (ok/cancel) or a picker
    // (folder/file/cancel). A missing or wrong-kind answer throws missing_answer, unless the run is
    // interactive, in which case the terminal is asked.
    answer next_for_question(const std::string& text);
    answer next_for_dialog(const std::string& title);
    answer next_for_picker(const std::string& title);
    // The answer of script line `line` does not fit (an item its dialog has not, a value of the
    // wrong kind): the run ends with status 1 and the text, reported as that line's error.
    [[noreturn]] void unfit_answer(int line, const std::string& text);
    const std::deque<answer>& pending() const { return answers_; }
    // The first missing answer of the run. Plug-ins may catch the missing_answer exception on its
    // way out; the script runner checks this after every command and ends the run with its status.
    bool has_unanswered() const { return !unanswered_.text.empty(); }
    const missing_answer& unanswered() const { return unanswered_; }
    void note_unanswered(const missing_answer& m) {
        if (unanswered_.text.empty()) unanswered_ = m;
    }

    bool interactive = false;
    bool quiet = false; // keep lines without printing them

private:
    [[noreturn]] void unanswerable(const missing_answer& m);

    std::deque<answer> answers_;
    missing_answer unanswered_{0, {}};
    std::vector<std::string> messages_;
    std::vector<std::string> boxes_;
};

} // namespace reference_host
