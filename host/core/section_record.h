// A section's settings record as a scene carries it: the attribute stream 0x42000205 + s, laid out
// as version 103, the work folder and the movie file (260 bytes each, terminator and trailing
// bytes included), mode, the bools object, time code, drop frame and auto scaling, the ints rows,
// leading, total and trailing frames, start and end frame and the unlabelled setting, step
// (float), frame rate, a reserved int (0), and the bools specify work folder, save image files and
// specify movie file. Ints and floats are 4 bytes, bools one byte of 0 or 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace reference_host {

class scene_impl;

inline constexpr int section_record_id_base = 0x42000205;
inline constexpr int section_record_count = 6;
inline constexpr size_t section_record_text_size = 260;
inline constexpr size_t section_record_size = 4 + 2 * section_record_text_size + 4 + 4 + 7 * 4 + 4 + 4 + 4 + 3;

struct section_record {
    std::string work_folder, movie_file; // plug-in encoding, shorter than section_record_text_size
    int32_t mode = 0;                    // 0 still picture, 1 animation
    bool object = false, time_code = false, drop_frame = false, auto_scaling = false;
    int32_t rows = 0, leading_frames = 0, total_frames = 0, trailing_frames = 0, start_frame = 0, end_frame = 0;
    int32_t unlabelled_setting = 0;
    float step = 1.0f;
    int32_t frame_rate = 0;
    bool specify_work_folder = false, save_image_files = false, specify_movie_file = false;
};

// A record for a section the scene holds none for: still picture, the scene's animation settings,
// no folder or movie file of its own.
section_record new_section_record(scene_impl& scene);

// Section s's record from the scene; false when the scene holds none, or one too short for the
// layout.
bool read_section_record(scene_impl& scene, int section, section_record& record);

// Writes the record as section s's stream, from the start (what the stream held is replaced).
// False when a text does not fit its field.
bool write_section_record(scene_impl& scene, int section, const section_record& record);

} // namespace reference_host
