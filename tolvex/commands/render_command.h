// The render command: render chosen frames and keep each one.
#pragma once
#include "commands/reload.h"

namespace tolvex {

// The scene a frame-loop command works on; null (after "Already execute at other scene." when
// another command's loop runs) when the command must not start.
ref_ptr<scene_interface> command_scene(host_interface* host, int section);

int render_section(host_interface* host, int section);
frame_selection ask_render_frames(scene_interface* scene, int total_frames);

} // namespace tolvex
