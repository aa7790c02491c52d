#include "registry/unload_list.h"

#include <cctype>
#include <string>

namespace tolvex {

bool read_unload_words(FILE* file, pb_Obj& unload_list, std::string* text) {
    constexpr size_t entry_text_limit = sizeof(text_entry::text) - 1; // 299
    std::string word;
    bool in_comment = false;
    bool line_ended = true;
    auto finish_word = [&] {
        if (word.empty()) return;
        if (word[0] == '#')
            in_comment = true;
        else if (!in_comment)
            unload_list.add_entry(0, word.c_str());
        word.clear();
    };
    if (!file) return line_ended;
    int c;
    long left = max_unload_list_bytes;
    while (left-- > 0 && (c = std::fgetc(file)) != EOF) {
        if (text) *text += static_cast<char>(c);
        line_ended = c == '\n';
        if (c == '\n' || c == '\r') {
            finish_word();
            in_comment = false;
        } else if (c == '\0' || std::isspace(static_cast<unsigned char>(c))) {
            // No file name holds a NUL: it ends a word like a blank.
            finish_word();
        } else if (word.size() < entry_text_limit) {
            // A longer word is cut; the rest of it up to the next blank is dropped.
            word += static_cast<char>(c);
        }
    }
    finish_word();
    return line_ended;
}

} // namespace tolvex
