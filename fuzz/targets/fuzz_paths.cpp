// The caption and path rules over arbitrary texts: work-folder captions (any buffer size, any
// section), header paths from patterns with stray conversions ("%n", "%s", "%999999d"),
// companion names and movie paths of texts of any length.
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "settings/naming.h"
#include "settings/work_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int section = static_cast<int8_t>(data[0]) % 8;         // -7 .. 7
    const int caption_size = data[1];                               // 0 .. 255
    int frame;
    std::memcpy(&frame, data + 2, 4);
    const std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    const char* t = text.c_str(); // cut at the first NUL, as a C text would be

    std::vector<char> caption(static_cast<size_t>(caption_size) + 1, 'x');
    tolvex::folder_button_caption(t, section, caption.data(), caption_size);
    if (caption_size > 0) FUZZ_CHECK(fuzz::terminated_within(caption.data(), static_cast<size_t>(caption_size)));
    FUZZ_CHECK(caption[static_cast<size_t>(caption_size)] == 'x');

    const std::string from_pattern = tolvex::header_path_from_pattern(t, frame);
    FUZZ_CHECK(from_pattern.size() <= tolvex::path_size - 1);
    // The folder part is copied whole, whatever it holds, or there is no path at all: a path cut
    // short would name a file somewhere else.
    const char* last = std::strrchr(t, tolvex::platform::path_separator);
    if (last && !from_pattern.empty()) {
        const size_t folder_length = static_cast<size_t>(last - t) + 1;
        FUZZ_CHECK(from_pattern.size() >= folder_length && from_pattern.compare(0, folder_length, t, folder_length) == 0);
        FUZZ_CHECK(std::strchr(from_pattern.c_str() + folder_length, tolvex::platform::path_separator) == nullptr);
    }
    const std::string joined = tolvex::header_path(t, t, frame);
    FUZZ_CHECK(joined.size() <= tolvex::path_size - 1);

    char pattern[tolvex::path_size];
    tolvex::join_pattern(pattern, t, t);
    FUZZ_CHECK(fuzz::terminated_within(pattern, sizeof pattern));

    const tolvex::companion_paths names = tolvex::companion_names(t);
    FUZZ_CHECK(names.z_file.size() <= 255 + 2);
    FUZZ_CHECK(names.camera_file.size() <= 255 + 7);
    const std::string movie = tolvex::movie_path_for(t);
    FUZZ_CHECK(movie.size() >= 4 && movie.compare(movie.size() - 4, 4, ".mov") == 0);
    return 0;
}
