// The free-space question before a command writes: its figures, and the platform's free space.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "commands/disk_space_check.h"
#include "platform/disk_space.h"
#include "results/result_size.h"

namespace {

using namespace tolvex;

TEST(CommandsDiskSpace, question_figures) {
    struct row {
        long long needed, free;
        const char* english;
    };
    const row rows[] = {
        {1'200'000'000, 800'000'000, "needs 1.2 GB, 0.8 GB free: go on?"},
        {246'784, 100'000, "needs 246.8 kB, 100.0 kB free: go on?"},
        {999, 10, "needs 999 bytes, 10 bytes free: go on?"},
        {6'000'000'000'000, 0, "needs 6.0 TB, 0.0 TB free: go on?"},
        // Figures that round alike take more decimals until they differ.
        {1'200'000'001, 1'200'000'000, "needs 1.200000 GB, 1.200000 GB free: go on?"},
        {1'234'000'000, 1'230'000'000, "needs 1.234 GB, 1.230 GB free: go on?"},
    };
    for (const row& r : rows) EXPECT_EQ(disk_space_question(r.needed, r.free, false), r.english);
    EXPECT_EQ(disk_space_question(1'200'000'000, 800'000'000, true), "1.2 GB 必要ですが、空きは 0.8 GB です。続けますか？");
}

TEST(CommandsDiskSpace, kept_frame_estimate_matches_the_table) {
    // docs/disk-space.md: 1920 x 1080 with real colour about 50 MB a frame, 30 frames 1.5 GB.
    EXPECT_EQ(disk_space_question(result_bytes(1920, 1080, true) * 30, 0, false), "needs 1.5 GB, 0.0 GB free: go on?");
    EXPECT_EQ(result_bytes(80, 60, false), 80 * 60 * 12 + result_overhead_bytes);
    EXPECT_EQ(result_bytes(0, 60, true), 0);
}

TEST(CommandsDiskSpace, free_space_of_the_system_and_of_the_hook) {
    // The folder of the test program's working folder: a disk the system gives a figure for.
    const long long real = platform::free_disk_bytes("./");
    EXPECT_GT(real, 0);
    platform::set_free_disk_bytes(12345);
    EXPECT_EQ(platform::free_disk_bytes("./"), 12345);
    EXPECT_EQ(platform::free_disk_bytes("no such folder/"), 12345);
    platform::set_free_disk_bytes(std::nullopt);
    EXPECT_EQ(platform::free_disk_bytes("./no-such-folder/below/"), -1) << "a folder that is not there has no figure";
}

} // namespace
