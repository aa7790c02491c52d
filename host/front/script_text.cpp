// Host script tokenizer and number words.
#include "front/script_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace reference_host {

// Quotes toggle within a word instead of delimiting it, so a"b c"d gives the single word ab cd.
// in_word records that a word has begun even when it has no characters, which is how "" yields an
// empty word rather than nothing.
std::vector<std::string> tokenize(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            in_word = true;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= line.size()) throw script_error(0, "unterminated quote");
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        word += '"';
                        ++j;
                        continue;
                    }
                    break;
                }
                word += line[j];
            }
            i = j;
        } else if (c == '#') {
            break;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is built.
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // Flushes the word still open at the end of the line or just before a comment.
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::vector<script_line> read_script(std::istream& in) {
    std::vector<script_line> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        // tokenize does not treat CR as a blank, so it would stick to the last word.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find('\0') != std::string::npos) throw script_error(number, "NUL byte in the script");
        try {
            auto words = tokenize(text);
            // Blank and comment lines are dropped after being counted, so the stored numbers still
            // match the script.
            if (!words.empty()) lines.push_back({number, std::move(words)});
        } catch (const script_error& e) {
            // tokenize knows no line number and throws with 0; the same text is thrown again with
            // the real one.
            throw script_error(number, e.what());
        }
    }
    return lines;
}

// value is written only on success. errno is cleared first because the conversion functions set it
// on overflow but never reset it.
bool parse_int(const std::string& word, int& value) {
    if (word.empty()) return false;
    const char* s = word.c_str();
    char* end = nullptr;
    errno = 0;
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    if (hex) {
        unsigned long long v = std::strtoull(s + 2, &end, 16);
        // strtoull would take leading blanks and a sign: the digits must start right after 0x.
        if (!std::isxdigit(static_cast<unsigned char>(s[2]))) return false;
        if (errno || *end || end == s + 2 || v > 0xFFFFFFFFull) return false;
        // 0xFFFFFFFF is stored as -1.
        value = static_cast<int>(static_cast<unsigned>(v));
        return true;
    }
    // strtoll skips leading blanks, so the first character must already be a sign or digit.
    if (!(word[0] == '-' || word[0] == '+' || (word[0] >= '0' && word[0] <= '9'))) return false;
    long long v = std::strtoll(s, &end, 10);
    if (errno || *end || end == s || v < -2147483648LL || v > 2147483647LL) return false;
    value = static_cast<int>(v);
    return true;
}

bool parse_float(const std::string& word, float& value) {
    // strtod would skip leading blanks (a quoted " 1" or a stray CR): a number word is only a number.
    if (word.empty() || std::isspace(static_cast<unsigned char>(word[0]))) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(word.c_str(), &end);
    // strtod also reads inf and nan, which are refused here. The 3.0e38 bound lies below the
    // largest float, so the cast cannot overflow.
    if (errno || *end || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
    value = static_cast<float>(v);
    return true;
}

} // namespace reference_host
