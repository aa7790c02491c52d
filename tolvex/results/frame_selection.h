// The frames a command was asked to work on, and the walk over them.
#pragma once
#include <vector>

namespace tolvex {

struct frame_selection {
    frame_selection() = default;
    frame_selection(int first, int last) : first_frame(first), last_frame(last) {}

    int first_frame = -100; // -1 all, -100 cancelled (and -2, -3 for the movie-only actions, -4 below)
    int last_frame = -1;    // -1 a single frame
    // With first_frame -4, every frame is walked over and needing says, per frame, which of them
    // need the command's work (the command fills it in once it has looked at them).
    std::vector<bool> needing;

    bool cancelled() const { return first_frame == -100; }
    bool needing_only() const { return first_frame == -4; }
    // Whether the command works on frame (as its selection chose it).
    bool needs(int frame) const {
        return !needing_only() || (frame >= 0 && static_cast<size_t>(frame) < needing.size() && needing[frame]);
    }
    // The effector command's movie of the effected (-2) or of the kept (-3) frames, nothing written.
    bool movie_only() const { return first_frame == -2 || first_frame == -3; }
    bool movie_of_effected() const { return first_frame == -2; }
    // first_frame alone.
    bool single() const { return first_frame >= 0 && last_frame == -1; }
};

// The frame loop of a command over frame_count frames: every frame when first_frame is below 0,
// first_frame alone when last_frame is -1, else first_frame to last_frame. step(index) comes at
// each of the frame_count steps, chosen frame or not, and answers whether to go on; body(frame)
// comes for each chosen frame and answers the same.
template <class Step, class Body>
void for_each_chosen_frame(const frame_selection& frames, int frame_count, Step&& step, Body&& body) {
    for (int index = 0; index < frame_count; ++index) {
        if (!step(index)) return;
        const int frame = frames.single() ? frames.first_frame : index;
        if (frames.first_frame >= 0 && !frames.single() && (frame < frames.first_frame || frame > frames.last_frame))
            continue;
        if (!body(frame) || frames.single()) return;
    }
}

// One step of a frame loop: the position it shows (index + 1) and the frame it works on (-1: none).
struct frame_step {
    int index;
    int frame;
};
// The steps for_each_chosen_frame takes over frame_count frames, in order, none of them stopped.
inline std::vector<frame_step> chosen_steps(const frame_selection& frames, int frame_count) {
    std::vector<frame_step> steps;
    for_each_chosen_frame(
        frames, frame_count,
        [&](int index) {
            steps.push_back(frame_step{index, -1});
            return true;
        },
        [&](int frame) {
            steps.back().frame = frame;
            return true;
        });
    return steps;
}

// How many frames for_each_chosen_frame works on over frame_count frames (those the selection needs).
inline long long chosen_frame_count(const frame_selection& frames, int frame_count) {
    if (frame_count <= 0) return 0;
    if (frames.single()) return 1;
    if (frames.first_frame >= 0) {
        const long long last = frames.last_frame < frame_count ? frames.last_frame : frame_count - 1;
        return last >= frames.first_frame ? last - frames.first_frame + 1 : 0;
    }
    if (!frames.needing_only()) return frame_count;
    long long count = 0;
    for (size_t f = 0; f < frames.needing.size() && f < static_cast<size_t>(frame_count); ++f) count += frames.needing[f];
    return count;
}

} // namespace tolvex
