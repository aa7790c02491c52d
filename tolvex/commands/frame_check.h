// "Check kept frames": which kept frames of a section a rendering now would keep differently.
#pragma once
#include <string>
#include <vector>

#include "core/state.h"
#include "results/frame_state.h"

namespace tolvex {

struct frame_finding {
    int frame = 0;
    frame_verdict verdict;
};

// The frames of a section's animation (frame 0 of a still picture) that are not up to date.
struct kept_frames_report {
    frame_expectation expected;
    int frame_count = 0;
    std::vector<frame_finding> needing; // in frame order
};

// The most frames a walk over a section's kept frames takes on; a record that gives more (a
// damaged or a foreign one) is refused rather than walked over for hours.
inline constexpr int max_checked_frames = 1000000;
// Whether the frames of the section's record can be walked over; false after a box that names the
// count.
bool frame_count_checkable(scene_interface* scene, const section_settings_record& record, bool japanese);

// Sorts every kept frame of the section whose record and header pattern are given. In an animation
// the scene's frame is set to each frame to read its camera there and set back afterwards; nothing
// is rendered and the image window is left alone.
kept_frames_report sort_kept_frames(scene_interface* scene, rendering_interface* rendering,
                                    const section_settings_record& record, const char* header_pattern);
// Per frame of the report: whether it lists the frame.
std::vector<bool> needing_frames(const kept_frames_report& report);

// The message-output line of a frame that is not up to date, and the report's summary.
std::string finding_line(const frame_finding& finding, const frame_expectation& expected, bool japanese);
std::string report_summary(const kept_frames_report& report, bool japanese);

// The effected results of the same frames against their kept results and the chain of now.
struct effected_finding {
    int frame = 0;
    effected_verdict verdict;
};
struct effected_frames_report {
    int frame_count = 0;
    std::vector<effected_finding> needing; // in frame order
};
effected_frames_report sort_effected_frames(const section_settings_record& record, const char* kept_pattern,
                                            const char* effected_pattern, const chain_identity& chain);
std::vector<bool> needing_frames(const effected_frames_report& report);
// "frame 7 needs effecting: made by another chain", and the report's summary.
std::string effected_finding_line(const effected_finding& finding, bool japanese);
std::string effected_summary(const effected_frames_report& report, bool japanese);

// The section menu's "Check kept frames": a message line per frame that is not up to date, then the
// summary in a box, and in its second line the summary of the effected frames. 0 when done, -1
// when refused.
int check_section_frames(host_interface* host, int section);

} // namespace tolvex
