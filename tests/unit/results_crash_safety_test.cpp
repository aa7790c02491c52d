// A kept result is whole or absent: a write interrupted at any file step (a full disk for one
// call, or a process killed there) leaves either the earlier result or none, never a header
// whose binaries do not fit it; what an interrupted write leaves is cleaned by the next write of
// the frame and by the start-up pass.
#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "results/folder_lock.h"
#include "results/host_temporaries.h"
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
            if (e.path().filename().string().rfind("QUENBRIXEL_", 0) == 0 &&
                !platform::temporary_token(e.path().filename().string()).empty())
                found.push_back(e.path().filename().string());
        return found;
    }
    // header present => every binary has the size the header gives, and the frame is one
    // writer's: the earlier one's or the new one's. present: the header must be there.
    void expect_whole(int frame, const frame_bytes& earlier, const frame_bytes& later, bool present = false) {
        if (!present && !fs::exists(file(0, frame, ".txt"))) return;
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
            EXPECT_FALSE(fs::exists(file(0, frame, ".r"))); // a new frame without real colour drops the old file
        }
        EXPECT_TRUE(found == earlier || found == later) << h.width << " x " << h.height;
    }
    // The step after which a keep of frame 0 is complete: its header's temporary closed.
    long commit_point() {
        render(5, 4, true);
        std::vector<std::string> log;
        platform::log_file_steps(&log);
        platform::fail_file_steps(0, 0);
        EXPECT_EQ(write(0, 9), kept_written);
        platform::log_file_steps(nullptr);
        platform::fail_file_steps(0, 0);
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind("close ", 0) == 0 && log[i].find(".tmp.txt") != std::string::npos) return long(i) + 1;
        ADD_FAILURE() << "no header temporary closed";
        return 0;
    }
    void TearDown() override {
        platform::fail_file_steps(0, 0);
        platform::log_file_steps(nullptr);
        kept_results_fixture::TearDown();
    }
};

// Every step of one keep over an earlier frame fails in turn, alone (a full disk) and with every
// step after it (a kill: nothing after it runs, the process's locks go). A single failure leaves
// the earlier or the new frame whole on disk and no temporary. After a kill, the next reader or
// the start-up pass finds the earlier or the new frame whole, never neither, and the new one
// whenever the kill came after its files were all complete; the start-up pass leaves no temporary.
TEST_F(ResultsCrashSafety, a_keep_interrupted_at_every_file_step_leaves_a_whole_frame) {
    const long complete_after = commit_point();
    ASSERT_GT(complete_after, 0);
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
            if (answer == kept_written) {
                EXPECT_EQ(bytes_of(0, 0), later);
            }
            if (!killed) {
                expect_whole(0, earlier, later, true);
                EXPECT_EQ(temporaries(), std::vector<std::string>{});
            }
            // The next reader finishes what a killed writer noted.
            { result_read_lock reading(file(0, 0, ".txt")); }
            expect_whole(0, earlier, later, true);
            clean_interrupted_results(folder.c_str());
            expect_whole(0, earlier, later, true);
            if (killed && n > complete_after) {
                EXPECT_EQ(bytes_of(0, 0), later);
            }
            EXPECT_EQ(temporaries(), std::vector<std::string>{});

            ASSERT_EQ(write(0, 0), kept_written);
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
            EXPECT_EQ(bytes_of(0, 0), later);
        }
    }
}

// The order of one keep's file steps, as careful writers order them: every file is created only
// under a temporary name (exclusively) and flushed to the disk before anything is renamed; each
// temporary is then renamed over its file, nothing of the frame is removed first, the header goes
// last, and the folder is flushed after it.
TEST_F(ResultsCrashSafety, a_keep_flushes_every_file_before_it_renames_and_the_folder_after) {
    render(6, 5, true);
    ASSERT_EQ(write(0, 2), kept_written); // an earlier frame to replace
    std::vector<std::string> log;
    platform::log_file_steps(&log);
    ASSERT_EQ(write(0, 2), kept_written);
    platform::log_file_steps(nullptr);

    auto is_temporary = [](const std::string& path) {
        return !platform::temporary_token(fs::path(path).filename().string()).empty();
    };
    auto is_note = [](const std::string& path) { return fs::path(path).filename() == commit_note_name; };
    const std::string header = file(0, 2, ".txt");
    std::vector<std::string> flushed, renamed_to;
    long first_rename = -1, header_rename = -1, folder_flush = -1;
    for (long i = 0; i < long(log.size()); ++i) {
        const std::string& step = log[size_t(i)];
        const std::string path = step.substr(step.find(' ') + 1);
        SCOPED_TRACE(step);
        if (step.rfind("create ", 0) == 0) {
            EXPECT_TRUE(is_temporary(path) || is_note(path)); // no file of the frame is opened under its own name
        } else if (step.rfind("flush ", 0) == 0) {
            flushed.push_back(path);
        } else if (step.rfind("remove ", 0) == 0) {
            EXPECT_TRUE(is_temporary(path) || is_note(path)); // the old frame's files are replaced, never removed first
        } else if (step.rfind("rename ", 0) == 0) {
            const std::string from = path.substr(0, path.find(" > "));
            const std::string to = path.substr(path.find(" > ") + 3);
            if (is_temporary(to)) continue; // the host's own temporary put in the place it was asked for
            if (first_rename < 0) first_rename = i;
            EXPECT_NE(std::find(flushed.begin(), flushed.end(), from), flushed.end()) << "renamed unflushed";
            renamed_to.push_back(to);
            if (to == header) header_rename = i;
        } else if (step.rfind("flush-folder ", 0) == 0 && header_rename >= 0) {
            folder_flush = i;
        }
    }
    for (const char* suffix : {".z", ".i", ".r", ".shdcmr", "_c.bmp", ".txt"})
        EXPECT_NE(std::find(renamed_to.begin(), renamed_to.end(), file(0, 2, suffix)), renamed_to.end()) << suffix;
    ASSERT_GE(first_rename, 0);
    EXPECT_EQ(renamed_to.back(), header);
    EXPECT_GT(folder_flush, header_rename);
    // all flushes of the frame's temporaries came before the first rename
    for (long i = first_rename; i < long(log.size()); ++i)
        EXPECT_NE(log[size_t(i)].rfind("flush ", 0), 0u) << log[size_t(i)];
}

// A keep killed among its renames leaves the new frame's files half in place beside the old
// header: the start-up pass, the next load or the next keep in the folder (of another frame) puts
// the rest in place and removes the files the new frame does not have (the old real-colour
// file), so the frame loads as the new one and no temporary stays.
TEST_F(ResultsCrashSafety, a_keep_killed_among_its_renames_is_finished) {
    const std::pair<const char*, std::function<void()>> finishers[] = {
        {"start-up pass", [this] { clean_interrupted_results(folder.c_str()); }},
        {"next load", [] {}},
        {"next keep", [this] { EXPECT_EQ(write(0, 5), kept_written); }},
    };
    for (const auto& [name, finish] : finishers) {
        SCOPED_TRACE(name);
        render(6, 5, true);
        ASSERT_EQ(write(0, 3), kept_written);
        const frame_bytes earlier = bytes_of(0, 3);
        render(6, 5, false);
        std::vector<std::string> log;
        platform::log_file_steps(&log);
        platform::fail_file_steps(0, 0);
        ASSERT_EQ(write(0, 4), kept_written);
        platform::log_file_steps(nullptr);
        platform::fail_file_steps(0, 0);
        const frame_bytes later = bytes_of(0, 4);
        long second_rename = 0;
        for (size_t i = 0, renames = 0; i < log.size() && !second_rename; ++i)
            if (log[i].rfind("rename ", 0) == 0 && log[i].find(".tmp", log[i].find(" > ")) == std::string::npos &&
                ++renames == 2)
                second_rename = long(i) + 1;
        ASSERT_GT(second_rename, 0);

        platform::fail_file_steps(second_rename + 1, LONG_MAX); // killed after the second rename
        EXPECT_NE(write(0, 3), kept_written);
        platform::fail_file_steps(0, 0);
        EXPECT_FALSE(temporaries().empty());
        EXPECT_TRUE(fs::exists(folder + commit_note_name));

        finish();
        ASSERT_TRUE(load(0, 3));
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder + commit_note_name));
        EXPECT_FALSE(fs::exists(file(0, 3, ".r")));
        frame_bytes now = bytes_of(0, 3);
        EXPECT_EQ(now, later);
        EXPECT_NE(now, earlier);
        EXPECT_TRUE(load(0, 4));
    }
}

// The start-up pass tells a live writer's temporaries from a dead one's by the presence the
// writer holds in the folder's lock file: a live set stays, a dead complete set is put in place,
// a dead incomplete one and an earlier version's leftovers are removed, other files stay.
TEST_F(ResultsCrashSafety, the_startup_pass_finishes_dead_sets_and_leaves_live_ones) {
    render(4, 3, false);
    ASSERT_EQ(write(0, 1), kept_written);
    const std::string dead = "p1r0badf00d";
    // a dead writer's complete set for frame 2: the files of frame 1 under its temporary names
    for (const char* suffix : {".txt", ".z", ".i"})
        fs::copy_file(file(0, 1, suffix), platform::temporary_name(file(0, 2, suffix), dead));
    // a dead writer's incomplete set for frame 5, and its movie's temporary and the host's own
    const std::string incomplete = "p2r0badcafe";
    std::ofstream(platform::temporary_name(file(0, 5, ".z"), incomplete)) << "zz";
    std::ofstream(platform::temporary_name(folder + "QUENBRIXEL_Eff0.mov", incomplete)) << "movie";
    std::ofstream(platform::temporary_name(platform::temporary_name(folder + "QUENBRIXEL_Eff0.mov", incomplete),
                                           "p3r00000001"))
        << "host";
    // earlier versions' leftovers, and users' files that only look alike
    for (const char* name : {"QUENBRIXEL_0_0006.z.p77.tmp", "QUENBRIXEL_Eff0.tmp.mov", "QUENBRIXEL_Eff0.tmp.p77.tmp.mov",
                             "QUENBRIXEL_0_0006.lock"})
        std::ofstream(folder + name);
    std::ofstream(folder + "build.lock", std::ios::binary) << "release42\n";
    std::ofstream(folder + "notes.p1r0badf00d.tmp.txt", std::ios::binary) << "mine\n";

    // the host's files of takes in the host folder: a dead writer's, a live one's, and a user's file
    const std::string host_folder = folder + host_files_folder_name + platform::path_separator;
    fs::create_directories(host_folder);
    const std::string dead_host = host_folder + "QUENBRIXEL_Eff0_0003.p2r0badcafe.tmp.shdcmr";
    std::ofstream(dead_host) << "camera";
    folder_lock taking(folder);
    const std::string taking_token = platform::new_write_token();
    ASSERT_TRUE(announce_writer(taking, taking_token));
    const std::string live_host = host_folder + "QUENBRIXEL_Eff0_0004_c." + taking_token + ".tmp.bmp";
    std::ofstream(live_host) << "bitmap";
    std::ofstream(host_folder + "notes.p1r0badf00d.tmp.txt", std::ios::binary) << "mine\n";

    // a live writer's set (this process, another lock file handle)
    staged_result live(file(0, 7, ".txt"));
    ASSERT_TRUE(live.begin());
    const std::string live_z = live.stage(file(0, 7, ".z"), kept_z_failed);
    std::ofstream(live_z) << "live";

    clean_interrupted_results(folder.c_str());
    EXPECT_FALSE(fs::exists(dead_host));
    EXPECT_TRUE(fs::exists(live_host));
    EXPECT_EQ(contents(host_folder + "notes.p1r0badf00d.tmp.txt"), "mine\n");
    EXPECT_TRUE(load(0, 2));
    EXPECT_EQ(contents(file(0, 2, ".i")), contents(file(0, 1, ".i")));
    EXPECT_TRUE(fs::exists(live_z));
    EXPECT_EQ(temporaries(), std::vector<std::string>{fs::path(live_z).filename().string()});
    for (const char* name : {"QUENBRIXEL_0_0006.z.p77.tmp", "QUENBRIXEL_Eff0.tmp.mov", "QUENBRIXEL_Eff0.tmp.p77.tmp.mov",
                             "QUENBRIXEL_0_0006.lock"})
        EXPECT_FALSE(fs::exists(folder + name)) << name;
    EXPECT_EQ(contents(folder + "build.lock"), "release42\n");
    EXPECT_EQ(contents(folder + "notes.p1r0badf00d.tmp.txt"), "mine\n");
    EXPECT_TRUE(fs::exists(folder + folder_lock_name));
}

} // namespace
