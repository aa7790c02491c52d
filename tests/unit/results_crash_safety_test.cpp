// A kept result is whole or absent: a write interrupted at any file step (a full disk for one
// call, or a process killed there) leaves either the earlier result or none, never a header
// whose binaries do not fit it; what an interrupted write leaves is cleaned by the next write of
// the frame and by the start-up pass.
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "results/staged_result.h"
#include "unit/support/kept_results_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvex;

struct frame_bytes {
    std::string z, image, real_color;
    bool operator==(const frame_bytes&) const = default;
};

class ResultsCrashSafety : public host_core_test::kept_results_fixture {
protected:
    frame_bytes bytes_of(int section, int frame) const {
        return {contents(file(section, frame, ".z")), contents(file(section, frame, ".i")),
                fs::exists(file(section, frame, ".r")) ? contents(file(section, frame, ".r")) : std::string()};
    }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".tmp") found.push_back(e.path().filename().string());
        return found;
    }
    // header present => every binary has the size the header gives, and the frame is one
    // writer's: the earlier one's or the new one's.
    void expect_whole_or_absent(int frame, const frame_bytes& earlier, const frame_bytes& later) {
        if (!fs::exists(file(0, frame, ".txt"))) return;
        result_header h;
        ASSERT_TRUE(read_result_header(file(0, frame, ".txt").c_str(), h));
        const auto pixels = static_cast<uintmax_t>(h.width) * static_cast<uintmax_t>(h.height);
        ASSERT_TRUE(fs::exists(file(0, frame, ".z")));
        ASSERT_TRUE(fs::exists(file(0, frame, ".i")));
        EXPECT_EQ(fs::file_size(file(0, frame, ".z")), pixels * 4);
        EXPECT_EQ(fs::file_size(file(0, frame, ".i")), pixels * 4);
        frame_bytes found = bytes_of(0, frame);
        if (h.real_color == 1) {
            ASSERT_TRUE(fs::exists(file(0, frame, ".r")));
            EXPECT_EQ(fs::file_size(file(0, frame, ".r")), pixels * 12);
        } else {
            found.real_color.clear();
        }
        EXPECT_TRUE(found == earlier || found == later) << h.width << " x " << h.height;
    }
    void TearDown() override {
        platform::fail_file_steps(0, 0);
        kept_results_fixture::TearDown();
    }
};

// Every step of one keep fails in turn, alone (a full disk) and with every step after it (a kill).
TEST_F(ResultsCrashSafety, a_keep_interrupted_at_every_file_step_leaves_a_whole_frame_or_none) {
    render(8, 6, false);
    ASSERT_EQ(write(2, 0), kept_written);
    frame_bytes earlier = bytes_of(2, 0);
    earlier.real_color.clear();
    render(5, 4, true);
    ASSERT_EQ(write(2, 1), kept_written);
    const frame_bytes later = bytes_of(2, 1);

    for (const bool killed : {false, true}) {
        bool finished = false;
        for (long n = 1; !finished; ++n) {
            SCOPED_TRACE((killed ? "killed at step " : "step failing: ") + std::to_string(n));
            ASSERT_LT(n, 1000);
            for (const char* suffix : {".txt", ".z", ".i", ".r", ".shdcmr", "_c.bmp"})
                fs::remove(file(0, 0, suffix));
            render(8, 6, false);
            ASSERT_EQ(write(0, 0), kept_written);
            render(5, 4, true);

            platform::fail_file_steps(n, killed ? LONG_MAX : n);
            const int answer = write(0, 0);
            const long steps = platform::fail_file_steps(0, 0);
            finished = steps < n;
            // Some steps may fail without harm (clearing a temporary that is not there).
            if (answer == kept_written) {
                EXPECT_EQ(bytes_of(0, 0), later);
            }
            expect_whole_or_absent(0, earlier, later);
            if (!killed) {
                EXPECT_EQ(temporaries(), std::vector<std::string>{});
            }

            // The next keep of the frame clears what the interrupted one left.
            ASSERT_EQ(write(0, 0), kept_written);
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
            EXPECT_EQ(bytes_of(0, 0), later);
        }
    }
}

// A write killed halfway leaves temporaries that the start-up pass's cleaning removes; the frame
// it was replacing reads as not rendered, never as a mix.
TEST_F(ResultsCrashSafety, the_cleaning_pass_removes_what_a_killed_write_left) {
    render(6, 5, false);
    ASSERT_EQ(write(0, 3), kept_written);
    platform::fail_file_steps(0, 0);
    ASSERT_EQ(write(0, 4), kept_written);
    const long steps = platform::fail_file_steps(0, 0);
    ASSERT_GT(steps, 6);
    platform::fail_file_steps(steps - 2, LONG_MAX); // killed among the renames
    EXPECT_NE(write(0, 3), kept_written);
    platform::fail_file_steps(0, 0);
    EXPECT_FALSE(temporaries().empty());
    EXPECT_FALSE(fs::exists(file(0, 3, ".txt")));

    clean_interrupted_results(folder.c_str());
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(file(0, 4, ".txt")));
    EXPECT_TRUE(load(0, 4));
}

} // namespace
