// Saving the current image into a section, and copying results between frames and sections.
#pragma once
#include "core/state.h"

namespace tolvex {

// Result codes of copy_result.
inline constexpr int copy_done = 0;
inline constexpr int copy_no_source_header = 100;
inline constexpr int copy_target_header_failed = 200;
inline constexpr int copy_no_source_z = 300;
inline constexpr int copy_target_z_failed = 400;
inline constexpr int copy_no_source_image = 500;
inline constexpr int copy_target_image_failed = 600;
inline constexpr int copy_no_source_real_color = 700;
inline constexpr int copy_target_real_color_failed = 800;

bool save_section_image(host_interface* host, const char* pattern, char* help_text, int record_id, int section);
// Entries are result indices: s for kept results, 10 + s for effected ones.
int copy_result(host_interface* host, int source_entry, int source_frame, int target_entry, int target_frame);
void copy_section(host_interface* host, int source, int target);

} // namespace tolvex
