// The render command: render chosen frames and keep each one.
#pragma once
#include "results/reload.h"

namespace tolvex {

int render_section(host_interface* host, int section);
frame_selection ask_render_frames(scene_interface* scene, int total_frames);

} // namespace tolvex
