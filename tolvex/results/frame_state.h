// How a kept result stands against what a rendering now would keep, and an effected result against
// its kept result and the chain that would make it now.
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

// An effected result's state against its kept result and the chain of now; a result that differs
// in several ways gets the first of them in this order.
enum class effected_state {
    up_to_date,
    missing,
    damaged,           // the loader's checks, or its header cut short or its identity lines unreadable
    unrecorded,        // no record of what made it (an earlier version, or the host's own rendering)
    kept_unidentified, // its kept result has no identity (kept by an earlier version)
    other_kept_frame,  // made from another kept result than the one there now (or none is there)
    other_chain,       // made by other effectors, or with another real-colour flag
    other_settings,    // made by the same effectors with other settings
};

struct effected_verdict {
    effected_state state = effected_state::up_to_date;
    std::string damaged_file; // damaged: the name of the file at fault
};

// The effected result at effected_header against the kept result at kept_header and the chain
// that would make it now. Only what the headers record is compared, never a time.
effected_verdict judge_effected_frame(const std::string& kept_header, const std::string& effected_header,
                                      const chain_identity& chain);

} // namespace tolvex
