// The host-script text reader over arbitrary bytes: quotes, comments, byte order marks, CR, NUL,
// very long lines and number words. Only script_error may come out.
#include <sstream>

#include "front/script_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        const auto lines = reference_host::read_script(in);
        int previous = 0;
        for (const auto& line : lines) {
            FUZZ_CHECK(line.number > previous);
            previous = line.number;
            FUZZ_CHECK(!line.words.empty());
            for (const std::string& word : line.words) {
                int i = 0;
                float f = 0;
                // A number word is exactly a number: no blanks around or inside it.
                const bool blank = word.find_first_of(" \t\r\n\v\f") != std::string::npos;
                if (reference_host::parse_int(word, i)) FUZZ_CHECK(!blank);
                if (reference_host::parse_float(word, f)) FUZZ_CHECK(!blank);
            }
        }
    } catch (const reference_host::script_error&) {
    }
    try {
        reference_host::tokenize(text);
    } catch (const reference_host::script_error&) {
    }
    return 0;
}
