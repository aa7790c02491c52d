// read_result_header over a header file of arbitrary bytes: sizes, lines of any length, missing
// lines, binary garbage. The texts must come back terminated inside their 255 bytes, the sizes
// must be what valid_image_size judges, and nothing may be read or written outside the buffers.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "results/kept_result.h"

namespace {
const std::string& header_file() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && dir[0] ? dir : "/tmp") + "/tolvex-fuzz-header." + std::to_string(getpid()) + ".txt";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = header_file();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Exactly the caller's sizes, so that any write past them is an overflow ASan sees.
    auto* time_stamp = new char[tolvex::header_text_size];
    auto* scene_name = new char[tolvex::header_text_size];
    float camera[16];
    for (int i = 0; i < 16; ++i) camera[i] = -7.0f;
    int width = -1, height = -1, real_color = -1;
    const bool read = tolvex::read_result_header(path.c_str(), time_stamp, scene_name, width, height, real_color, camera);
    FUZZ_CHECK(read);
    FUZZ_CHECK(fuzz::terminated_within(time_stamp, tolvex::header_text_size));
    FUZZ_CHECK(fuzz::terminated_within(scene_name, tolvex::header_text_size));
    // A size no image can have must be refused before anything is allocated for it.
    if (tolvex::valid_image_size(width, height)) {
        FUZZ_CHECK(width >= 1 && height >= 1 && width <= tolvex::max_image_side && height <= tolvex::max_image_side);
    }
    delete[] time_stamp;
    delete[] scene_name;
    // Null buffers are allowed for the texts.
    tolvex::read_result_header(path.c_str(), nullptr, nullptr, width, height, real_color, nullptr);
    return 0;
}
