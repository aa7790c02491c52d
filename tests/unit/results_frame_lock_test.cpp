// Two writers of one frame: while the first puts its files in place (it holds the folder's lock),
// the second waits for the lock before it renames anything, so the frame ends as one writer's
// whole. Each writer has its own handle on the lock file, as two processes have; the first is
// stopped between two of its renames, and let go only once the second has found the lock taken.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_handle.h"
#include "platform/platform.h"
#include "results/folder_lock.h"
#include "results/staged_result.h"
#include "settings/lock_wait.h"
#include "unit/support/environment.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvex;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ResultsFrameLock : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tolvex-frame-lock-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + platform::new_write_token());
        fs::create_directories(dir);
        folder = dir.string() + platform::path_separator;
    }
    void TearDown() override {
        platform::observe_file_steps({});
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // One writer's frame 0: header, Z and image files all filled with its mark.
    int keep(char mark) {
        staged_result staged(folder + "QUENBRIXEL_0_0000.txt");
        if (!staged.begin()) return -1;
        for (const char* suffix : {".z", ".i"}) {
            platform::file_handle out(staged.stage(folder + "QUENBRIXEL_0_0000" + suffix, 30).c_str(), "wbx");
            const std::string bytes(48, mark);
            if (!out || !platform::write_file(out.get(), bytes.data(), bytes.size()) || !out.close()) return -1;
        }
        return staged.commit(std::string("4\n3\n0\n") + mark + "\n", 40);
    }
    std::string frame_marks() const {
        std::string marks;
        for (const char* suffix : {".txt", ".z", ".i"}) {
            std::string bytes = read_all(folder + "QUENBRIXEL_0_0000" + suffix);
            while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
            if (!bytes.empty()) marks += suffix == std::string(".txt") ? bytes.back() : bytes.front();
        }
        return marks;
    }

    fs::path dir;
    std::string folder;
};

TEST_F(ResultsFrameLock, a_second_writer_waits_while_the_first_puts_its_frame_in_place) {
    std::mutex m;
    std::condition_variable changed;
    bool first_stopped = false, first_may_go = false, second_waited = false;
    std::thread::id first_id;
    platform::observe_file_steps([&](const std::string& step) {
        std::unique_lock<std::mutex> hold(m);
        const bool first = std::this_thread::get_id() == first_id;
        // The first writer stops before its second rename to a frame's own name: its Z file is
        // in place beside the old header.
        if (first && step.rfind("rename ", 0) == 0 && step.find("QUENBRIXEL_0_0000.i") != std::string::npos &&
            step.find(".tmp", step.find(" > ")) == std::string::npos) {
            first_stopped = true;
            changed.notify_all();
            changed.wait(hold, [&] { return first_may_go; });
        }
        if (!first && step.rfind("wait ", 0) == 0) {
            second_waited = true;
            first_may_go = true;
            changed.notify_all();
        }
    });
    ASSERT_EQ(keep('O'), 0);

    int first_answer = -1;
    std::thread first([&] {
        {
            std::lock_guard<std::mutex> hold(m);
            first_id = std::this_thread::get_id();
        }
        first_answer = keep('A');
    });
    {
        std::unique_lock<std::mutex> hold(m);
        changed.wait(hold, [&] { return first_stopped; });
    }
    const int second_answer = keep('B');
    {
        std::lock_guard<std::mutex> hold(m);
        first_may_go = true; // when the second did not wait, the first goes on only now
        changed.notify_all();
    }
    first.join();
    platform::observe_file_steps({});

    EXPECT_EQ(first_answer, 0);
    EXPECT_EQ(second_answer, 0);
    EXPECT_TRUE(second_waited);
    // The second writer came after the first: its frame, whole.
    EXPECT_EQ(frame_marks(), "BBB");
}

// Threads of one process that take the folder's lock over and over, each with a lock of its own,
// shared or exclusive in turn: each hold is had, an exclusive one alone, a shared one beside shared
// ones only.
TEST_F(ResultsFrameLock, threads_of_one_process_hold_the_lock_in_turn) {
    constexpr int threads = 4, holds = 300;
    std::atomic<int> shared_inside{0}, exclusive_inside{0}, overlaps{0}, refused{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            folder_lock lock(folder);
            for (int i = 0; i < holds; ++i) {
                const bool exclusive = (i + t) % 3 == 0;
                if (!lock.hold(exclusive)) {
                    ++refused;
                    continue;
                }
                std::atomic<int>& mine = exclusive ? exclusive_inside : shared_inside;
                ++mine;
                if (exclusive_inside > 1 || (exclusive_inside > 0 && shared_inside > 0)) ++overlaps;
                std::this_thread::yield();
                --mine;
                lock.release();
            }
        });
    for (std::thread& t : running) t.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(overlaps, 0);
}

// Another process or machine holds the folder's lock past the limit (TOLVEX_LOCK_WAIT=1): the keep
// tells that it waits, naming the folder and its lock file, then fails its frame as a full disk
// does, the lock file and the holder named; the earlier frame stays whole, no temporary is left.
// On the host's thread the line goes to the sink at once; a worker thread's is kept for the host's.
TEST_F(ResultsFrameLock, a_keep_whose_wait_for_the_lock_runs_out_fails_its_frame_and_loses_nothing) {
    ASSERT_EQ(keep('O'), 0);
    test_support::set_env(lock_wait_variable, "1");
    static std::vector<std::string> told;
    told.clear();
    for (const bool with_sink : {true, false}) {
        SCOPED_TRACE(with_sink ? "a thread with a sink" : "a thread without one");
        folder_lock other(folder);
        ASSERT_TRUE(other.hold(true));
        int answer = -1;
        platform::file_failure failure;
        std::thread writer([&] {
            std::optional<lock_wait_sink> sink;
            if (with_sink) sink.emplace([](const char* line) { told.push_back(line); });
            answer = keep('A');
            failure = platform::last_file_failure();
        });
        writer.join();
        const std::vector<std::string> kept = take_lock_wait_notices();
        EXPECT_EQ(answer, 40);
        EXPECT_EQ(failure.path, folder + folder_lock_name);
        EXPECT_NE(failure.reason.find("another process or machine holds it"), std::string::npos) << failure.reason;
        const std::vector<std::string>& lines = with_sink ? told : kept;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Waiting for the work folder " + folder + ": its lock file " + folder_lock_name +
                                     " is held by another process or machine",
                                 0),
                  0u)
            << lines[0];
        if (!with_sink) {
            EXPECT_EQ(told.size(), 1u); // nothing of the thread without a sink
        }
        EXPECT_EQ(frame_marks(), "OOO");
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_TRUE(platform::temporary_token(e.path().filename().string()).empty()) << e.path();
    }
    test_support::set_env(lock_wait_variable, nullptr);
}

} // namespace
