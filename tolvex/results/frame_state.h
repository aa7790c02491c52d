// How a kept result stands against what a rendering now would keep, and whether an effected
// result was made before the kept result it stands for.
#pragma once
#include <functional>
#include <string>

#include "results/kept_result.h"

namespace tolvex {

// What a frame rendered now would be kept as: the rendering options' size and real-colour flag and
// the scene's name as the header keeps it.
struct frame_expectation {
    int width = 0;
    int height = 0;
    int real_color = 0;
    char scene_name[header_text_size] = {};
};

// A kept frame's state; a frame that differs in several ways gets the first of them in this order.
enum class frame_state { up_to_date, missing, damaged, other_size, other_real_color, other_scene, camera_moved };

struct frame_verdict {
    frame_state state = frame_state::up_to_date;
    result_header stored;     // the header as read (empty when missing)
    std::string damaged_file; // damaged: the name of the file that does not fit its header
};

// The kept result at header against expected. camera_at(matrix) gives the scene's camera for the
// frame; it is asked only when nothing else differs, and the cameras are compared as the render
// command compares them.
frame_verdict judge_kept_frame(const std::string& header, const frame_expectation& expected,
                               const std::function<void(float* matrix)>& camera_at);

// Whether the effected result at effected_header wants the chain run again: it is missing or
// damaged, or it was written before the kept result at kept_header (its header's time stamp is
// older, or within the same second its header file was written earlier).
bool effected_frame_outdated(const std::string& kept_header, const std::string& effected_header);

} // namespace tolvex
