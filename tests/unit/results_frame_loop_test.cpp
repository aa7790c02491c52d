// The frame loop of the render and effector commands, and the lock that lets one loop run at a time.
#include <gtest/gtest.h>

#include <vector>

#include "core/command_lock.h"
#include "results/frame_selection.h"

namespace {

using namespace tolvex;

// Two lambdas record what the loop asks for: step gets a running index before the frame's work,
// the body gets the frame's number. A range still steps through every frame, so 1 to 2 of 4 gives
// steps 0 to 3 but bodies 1 and 2; a single frame takes one step, index 0, whatever its number.
TEST(ResultsFrameLoop, chosen_frames_and_steps) {
    struct row {
        const char* name;
        frame_selection frames;
        int frame_count;
        int stop_at_step; // step answers false here; -1 never
        std::vector<int> steps;
        std::vector<int> frames_seen;
    };
    const row rows[] = {
        {"all", {-1, -1}, 3, -1, {0, 1, 2}, {0, 1, 2}},
        {"movie of effected frames is all", {-2, -1}, 3, -1, {0, 1, 2}, {0, 1, 2}},
        {"single frame, one step", {2, -1}, 4, -1, {0}, {2}},
        {"range, every step", {1, 2}, 4, -1, {0, 1, 2, 3}, {1, 2}},
        {"range past the end", {2, 9}, 4, -1, {0, 1, 2, 3}, {2, 3}},
        {"range ending before it starts", {2, -5}, 4, -1, {0, 1, 2, 3}, {}},
        {"stopped at a step", {-1, -1}, 4, 2, {0, 1, 2}, {0, 1}},
        {"still picture", {-1, -1}, 1, -1, {0}, {0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> steps, seen;
        for_each_chosen_frame(
            r.frames, r.frame_count,
            [&](int index) {
                // The index is noted before the answer, so the step that stops the loop is listed
                // too: with stop_at_step 2 the steps are 0, 1, 2 and the bodies 0, 1.
                steps.push_back(index);
                return index != r.stop_at_step;
            },
            [&](int frame) {
                seen.push_back(frame);
                return true;
            });
        EXPECT_EQ(steps, r.steps);
        EXPECT_EQ(seen, r.frames_seen);
        // The count the disk-space estimate takes: the frames an unstopped loop works on.
        if (r.stop_at_step < 0) {
            EXPECT_EQ(chosen_frame_count(r.frames, r.frame_count), static_cast<long long>(seen.size()));
        }
    }
    // Flags 0, 2, 3 and 4 are set; with a frame count of 4 the last one falls away and 3 remain.
    frame_selection needing{-4, -1};
    needing.needing = {true, false, true, true, true};
    EXPECT_EQ(chosen_frame_count(needing, 4), 3) << "needing frames past the frame count are not counted";
    EXPECT_EQ(chosen_frame_count(frame_selection{-1, -1}, 2'000'000'000), 2'000'000'000) << "counted, not walked";
}

TEST(ResultsFrameLoop, the_body_stops_the_loop) {
    std::vector<int> seen;
    for_each_chosen_frame(frame_selection{-1, -1}, 5, [](int) { return true; }, [&](int frame) {
        seen.push_back(frame);
        // False comes back at frame 1, after it was noted, so frame 1 is in the list and frame 2
        // is not begun.
        return frame < 1;
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST(ResultsFrameLoop, selection_kinds) {
    EXPECT_TRUE(frame_selection{}.cancelled());
    EXPECT_FALSE((frame_selection{-1, -1}.cancelled()));
    EXPECT_TRUE((frame_selection{-2, -1}.movie_only()));
    EXPECT_TRUE((frame_selection{-3, -1}.movie_only()));
    EXPECT_FALSE((frame_selection{-1, -1}.movie_only()));
    EXPECT_TRUE((frame_selection{-2, -1}.movie_of_effected()));
    EXPECT_FALSE((frame_selection{-3, -1}.movie_of_effected()));
}

TEST(ResultsFrameLoop, one_command_lock_at_a_time) {
    // The flag outlives each lock object, so the test starts it from a known state.
    command_running = false;
    {
        command_lock lock;
        ASSERT_TRUE(lock);
        EXPECT_TRUE(command_lock::running());
        {
            command_lock second;
            EXPECT_FALSE(second);
        }
        EXPECT_TRUE(command_running); // the refused lock leaves the holder's alone
    }
    EXPECT_FALSE(command_running);
    {
        command_lock lock;
        // The flag goes down while the lock object still lives: running() follows the flag, and
        // the object's end must leave it down.
        command_running = false; // the reset button
        EXPECT_FALSE(command_lock::running());
    }
    EXPECT_FALSE(command_running);
}

} // namespace
