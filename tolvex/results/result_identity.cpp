/*
 * Turns a result's identity into header lines and reads such lines back one at a time. Both
 * directions share the two key strings and a fixed sixteen lowercase hex digits per number, so a
 * change to one side needs the same change to the other. The reader gathers successive lines into
 * one result_identity, whose has flags reveal a repeated line.
 */
#include "results/result_identity.h"

#include <cstring>

#include "platform/platform.h"

namespace tolvex {

namespace {

constexpr char own_key[] = "TOLVEX identity ";
constexpr char origin_key[] = "TOLVEX made-from ";

std::string hex(unsigned long long value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the last digit back, so leading zeros stay: 0x2f gives fourteen zeros, then
    // "2f".
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = digits[value & 15];
    return text;
}

// Sixteen hex digits at at, which is moved past them.
bool read_hex(const char*& at, unsigned long long& value) {
    value = 0;
    for (int i = 0; i < 16; ++i, ++at) {
        const char c = *at;
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        // Also ends the read at the text's terminating zero, so a short line is not overrun.
        if (digit < 0) return false;
        value = value << 4 | static_cast<unsigned long long>(digit);
    }
    return true;
}

// " word " at at, which is moved past it.
bool read_word(const char*& at, const char* word) {
    const size_t n = std::strlen(word);
    // The character after the word is looked at only once the whole word has matched, which keeps
    // the access inside the text.
    if (at[0] != ' ' || std::strncmp(at + 1, word, n) != 0 || at[n + 1] != ' ') return false;
    at += n + 2;
    return true;
}

bool starts_with(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

} // namespace

unsigned long long new_identity() {
    // Drawn again on 0, which a made-from line uses for a kept result without an identity.
    unsigned long long identity = platform::random_bits();
    while (identity == 0) identity = platform::random_bits();
    return identity;
}

std::string identity_lines(const result_identity& identity) {
    std::string text;
    if (identity.has_own) text += own_key + hex(identity.own) + "\n";
    if (identity.has_origin)
        text += origin_key + hex(identity.kept) + " chain " + hex(identity.chain.chain) + " settings " +
                hex(identity.chain.settings) + "\n";
    return text;
}

void read_identity_line(const char* line, result_identity& identity) {
    if (starts_with(line, own_key)) {
        const char* at = line + std::strlen(own_key);
        unsigned long long own = 0;
        // A second identity line or trailing characters set unreadable; an identity read earlier
        // stays.
        if (identity.has_own || !read_hex(at, own) || *at != '\0') {
            identity.unreadable = true;
            return;
        }
        identity.has_own = true;
        identity.own = own;
    } else if (starts_with(line, origin_key)) {
        const char* at = line + std::strlen(origin_key);
        // Parsed into a local first, so a line that fails halfway leaves kept and chain unchanged.
        result_identity read;
        if (identity.has_origin || !read_hex(at, read.kept) || !read_word(at, "chain") ||
            !read_hex(at, read.chain.chain) || !read_word(at, "settings") || !read_hex(at, read.chain.settings) ||
            *at != '\0') {
            identity.unreadable = true;
            return;
        }
        identity.has_origin = true;
        identity.kept = read.kept;
        identity.chain = read.chain;
    }
}

} // namespace tolvex
