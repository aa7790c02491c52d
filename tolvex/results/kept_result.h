// The files of one kept (or effected) result: writing, reading the header, loading it back.
#pragma once
#include <string>
#include <vector>

#include "core/state.h"
#include "results/result_identity.h"

namespace tolvex {

inline constexpr int header_text_size = 255;

// Result codes of write_kept_result.
inline constexpr int kept_written = 0;
inline constexpr int kept_nothing = -1;
inline constexpr int kept_header_failed = 40; // also the real-colour file
inline constexpr int kept_z_failed = 30;
inline constexpr int kept_image_failed = 20;

// Sizes read from a header are untrusted: a result image has 1 to max_image_side pixels per side.
inline constexpr int max_image_side = 16384;
bool valid_image_size(int width, int height);

struct result_header {
    char time_stamp[header_text_size] = {};
    char scene_name[header_text_size] = {};
    int width = 0;
    int height = 0;
    int real_color = 0;
    float camera[16];
    // The lines after the nine (written by the writer; read: what they say).
    result_identity identity;
    // Read: the nine lines and every line after them end with a line feed (a header cut short
    // does not).
    bool lines_whole = false;
};

// The scene name as the header keeps it (cut to 254 bytes, converted on old hosts,
// "untitled"/"無題" when the host cannot give it).
void header_scene_name(scene_interface* scene, char* out, int size);

// Keeps the current image as frame's result; written gets what its header file holds, from the
// point the writer has the image and its files are begun (width 0 before: nothing was kept).
int write_kept_result(host_interface* host, const char* header_pattern, int frame, bool show_boxes,
                      result_header& written);
// The header at path into header: the sizes and the flag 0 and the texts empty where the file ends
// before them; the camera is left as it was unless all 16 of its numbers are there; the identity
// from the lines after the camera's. false only when no file opens.
bool read_result_header(const char* path, result_header& header);
// A damaged result (a binary whose size does not fit its header) is reported with a message and a
// box naming the frame and the file, and the image window is left as it was.
bool load_kept_result(host_interface* host, const char* header_pattern, int frame, bool name_frame_in_message);
// The message-output line for a result the writer could not keep, with its answer.
std::string saving_error_line(int written, bool is_effected);
// The line that follows it: the file that could not be written and the system's reason; empty
// when no file step failed.
std::string saving_cause_line();
// That line for file and reason.
std::string cause_line(const std::string& file, const std::string& reason);
// Both lines into a message output (a host's or a scene's).
template <class Output>
void report_saving_error(Output* output, int written, bool is_effected) {
    output->message(saving_error_line(written, is_effected).c_str());
    if (const std::string cause = saving_cause_line(); !cause.empty()) output->message(cause.c_str());
}
// The binaries that the stored header of the result at header names, each with its size in bytes.
struct expected_binary {
    std::string path;
    long long size;
};
std::vector<expected_binary> expected_binaries(const std::string& header, const result_header& stored);
// The first binary of the result whose header is at header that does not have the size the
// stored header gives (a missing one included); empty when every binary fits.
std::string damaged_binary(const std::string& header, const result_header& stored);
// The report of a damaged frame (file: the binary), for a load or a copy.
std::string damaged_frame_text(int frame, const std::string& file, bool copying);

// The pixels of a stored frame (its image file) as they are, the image window untouched; a frame
// missing or damaged is reported as load_kept_result reports it. true when the pixels were read.
struct kept_pixels {
    int width = 0;
    int height = 0;
    std::vector<pixel_rgba> pixels; // width x height, row by row
};
bool read_kept_pixels(host_interface* host, const char* header_pattern, int frame, bool name_frame_in_message,
                      kept_pixels& out);

// True when the image holds width x height pixels, the blocks about to be written into it; else one
// line on output's message output (a host may resize its image only for a later rendering).
bool image_has_size(service_interface* output, image_interface* image, int width, int height);

// The question before an image window of another size is given a stored result's size.
std::string size_question(int current_width, int current_height, int width, int height);

// What check_kept_frames and load_kept_result share: makes the image window ready for a result of
// the stored size and flag. Answers false when it cannot (messages as the callers' rules say).
// real_color may be cleared by the real-colour question.
enum class size_mismatch_policy { ask, refuse };
bool prepare_image_window(scene_interface* scene, rendering_interface* rendering, int width, int height,
                          int& real_color, size_mismatch_policy policy, int& used_width, int& used_height);

} // namespace tolvex
