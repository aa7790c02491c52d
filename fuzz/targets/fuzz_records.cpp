// The scene records read from an attribute stream of arbitrary bytes: any version, a stream cut
// anywhere, texts without terminator. Afterwards the texts are terminated and the folder rules
// and captions work on what was read.
#include <string>

#include "fuzz_support.h"
#include "settings/records.h"
#include "settings/work_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::byte_stream stream(data, size);
    fuzz::scene scene;
    scene.stream = &stream;

    tolvex::effector_selection_record effectors;
    FUZZ_CHECK(tolvex::read_effector_record(&scene, effectors));
    FUZZ_CHECK(fuzz::terminated_within(effectors.record_folder, tolvex::path_size));

    tolvex::section_settings_record section;
    FUZZ_CHECK(tolvex::read_section_record(&scene, section, 0x42000205));
    FUZZ_CHECK(fuzz::terminated_within(section.work_folder, tolvex::path_size));
    FUZZ_CHECK(fuzz::terminated_within(section.movie_file, tolvex::path_size));

    // The folder is the record's text with at most its final separator added.
    const std::string folder = tolvex::section_folder(section);
    FUZZ_CHECK(folder.size() <= tolvex::path_size);
    char caption[tolvex::path_size];
    tolvex::folder_button_caption(folder.c_str(), 0, caption, sizeof caption);
    FUZZ_CHECK(fuzz::terminated_within(caption, sizeof caption));

    // What was read is written back the same way and reads back equal.
    fuzz::byte_stream copy(nullptr, 0);
    scene.stream = &copy;
    tolvex::write_effector_record(&scene, effectors);
    tolvex::effector_selection_record again;
    tolvex::read_effector_record(&scene, again);
    FUZZ_CHECK(std::memcmp(again.slot_position, effectors.slot_position, sizeof again.slot_position) == 0);
    FUZZ_CHECK(std::memcmp(again.record_folder, effectors.record_folder, sizeof again.record_folder) == 0);
    return 0;
}
