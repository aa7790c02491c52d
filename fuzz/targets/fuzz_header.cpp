// read_result_header over a header file of arbitrary bytes: sizes, lines of any length, missing
// lines, the identity lines after the nine, binary garbage. The texts must come back terminated
// inside their 255 bytes, the sizes must be what valid_image_size judges, the identity must read
// back the same once written, and nothing may be read or written outside the buffers.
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

    // On the heap, so that any write past the header is an overflow ASan sees.
    auto* header = new tolvex::result_header;
    for (float& value : header->camera) value = -7.0f;
    header->width = header->height = header->real_color = -1;
    const bool read = tolvex::read_result_header(path.c_str(), *header);
    FUZZ_CHECK(read);
    FUZZ_CHECK(fuzz::terminated_within(header->time_stamp, tolvex::header_text_size));
    FUZZ_CHECK(fuzz::terminated_within(header->scene_name, tolvex::header_text_size));
    // What the lines after the nine say reads back the same once written again.
    const tolvex::result_identity& identity = header->identity;
    if (header->lines_whole && !identity.unreadable && (identity.has_own || identity.has_origin)) {
        const std::string lines = tolvex::identity_lines(identity);
        tolvex::result_identity again;
        for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
            tolvex::read_identity_line(lines.substr(at, end - at).c_str(), again);
        FUZZ_CHECK(!again.unreadable && again.has_own == identity.has_own && again.own == identity.own &&
                   again.has_origin == identity.has_origin && again.kept == identity.kept &&
                   again.chain.chain == identity.chain.chain && again.chain.settings == identity.chain.settings);
    }
    // A size no image can have must be refused before anything is allocated for it.
    if (tolvex::valid_image_size(header->width, header->height)) {
        FUZZ_CHECK(header->width >= 1 && header->height >= 1 && header->width <= tolvex::max_image_side &&
                   header->height <= tolvex::max_image_side);
    }
    delete header;
    return 0;
}
