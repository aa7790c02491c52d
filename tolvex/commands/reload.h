// Putting kept results back into the image window.
#pragma once
#include "core/state.h"
#include "results/frame_selection.h"
#include "results/kept_result.h"

namespace tolvex {

// The start and end frame items of the frame dialogs, ids first_id and first_id + 1.
void append_frame_range_items(dialog_interface* dialog, int first_id, int total_frames, bool japanese);
// A start frame as entered, clamped to 0 .. total_frames - 1.
int clamp_start_frame(int start, int total_frames);

// The preview's frame items, ids first_id to first_id + 3: "Slide Preview", the start and the end
// frame, "All frames"; their start values (off, 0, -1, off); and the frames they chose, the start
// clamped, -1 for all frames.
void append_preview_frame_items(dialog_interface* dialog, int first_id, int total_frames, bool japanese);
void start_preview_frame_items(dialog_interface* dialog, int first_id);
frame_selection read_preview_frame_items(dialog_interface* dialog, int first_id, int total_frames, bool& slide);
// After a walk over frames showed frame: whether it goes on. Not after a single frame; with slide
// the scene's views are updated first; otherwise the user is asked ("present frame %d").
bool preview_goes_on(host_interface* host, scene_interface* scene, const frame_selection& frames, bool slide,
                     int frame);

void reload_result(host_interface* host, const char* pattern, int record_id);
frame_selection ask_preview_frames(scene_interface* scene, int record_id, int total_frames, bool& slide);

} // namespace tolvex
