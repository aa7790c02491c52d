// The steps of keeping and loading a result that the writer and the loader share with results
// held in memory (held_result): what needs the host, and what only touches files.
#pragma once
#include <functional>
#include <string>

#include "results/kept_result.h"

namespace tolvex {

// The image window's result as the writer takes it.
struct window_image {
    ref_ptr<scene_interface> scene;
    ref_ptr<image_interface> image;
    ref_ptr<image_interface> bitmap; // the 32-bit duplicate; null when the host could not make it
    int width = 0;
    int height = 0;
    int real_color = 0;
};
// kept_written, or kept_nothing after the refusal's message (and box with show_boxes).
int take_window_image(host_interface* host, bool show_boxes, window_image& taken);
// The header of the current image: the time now, the scene's name, the sizes and flag, the camera.
void fill_header(scene_interface* scene, int width, int height, int real_color, result_header& header);
// The header file's lines.
std::string header_text(const result_header& header);
// The host writes the camera record at path: kept_written, or kept_header_failed after the
// message, the failure noted for camera_file (the system's reason when a file cannot be written
// there now, else the host's text).
int save_camera_record(host_interface* host, camera_interface* camera, const std::string& path,
                       const std::string& camera_file);
// The host writes the colour bitmap at path; false after the bitmap's message and a line naming
// bitmap_file and the reason as above (the result is kept without a bitmap).
bool save_color_bitmap(host_interface* host, const window_image& taken, const std::string& path,
                       const std::string& bitmap_file);
// The message of an image the host made no bitmap of (the result is kept without one).
void report_no_bitmap(host_interface* host);

// A stored frame's header read and its binaries' sizes checked against it (files only).
enum class stored_state { whole, not_rendered, damaged };
stored_state examine_stored_frame(const std::string& header, result_header& stored, std::string& damaged);
// The report of a frame that is not whole (nothing for a whole one), as the loader gives it.
void report_stored_frame(host_interface* host, stored_state state, int frame, bool name_frame_in_message,
                         const std::string& damaged);
// A whole stored frame into the image window: the window made ready for it, put(image,
// real_color, width, height) sets its values, the window is updated; false (reported) when not.
bool show_stored_result(host_interface* host, scene_interface* scene, const result_header& stored,
                        const std::function<bool(image_interface* image, bool real_color, int width, int height)>& put);

} // namespace tolvex
