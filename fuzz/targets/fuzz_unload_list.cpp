// The unload list reader over a file of arbitrary bytes: words of any length, comments, CR, NUL,
// non-ASCII bytes. Every entry is a word of at most 299 characters without blanks, never a
// comment word.
#include <cctype>
#include <cstdio>

#include "fuzz_support.h"
#include "registry/unload_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) {
        if (size == 0) return 0; // fmemopen refuses an empty buffer
        std::abort();
    }
    fuzz::host host;
    tolvex::pb_Obj list(&host);
    const bool ended = tolvex::read_unload_words(file, list);
    std::fclose(file);
    if (size > 0) FUZZ_CHECK(ended == (data[size - 1] == '\n'));
    for (uint32_t i = 0; i < list.get_count(); ++i) {
        const char* word = list.get_text(i);
        FUZZ_CHECK(word && fuzz::terminated_within(word, 300));
        const size_t n = std::strlen(word);
        FUZZ_CHECK(n >= 1 && n <= 299);
        FUZZ_CHECK(word[0] != '#');
        for (size_t k = 0; k < n; ++k) FUZZ_CHECK(!std::isspace(static_cast<unsigned char>(word[k])));
        FUZZ_CHECK(list.find_text(word) >= 0 && static_cast<uint32_t>(list.find_text(word)) <= i);
    }
    return 0;
}
