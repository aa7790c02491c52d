// The owners of open files: closed when the handle goes, a checked close that reports a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "platform/file_handle.h"
#include "platform/platform.h"
#include "platform/worker_thread.h"

namespace {

namespace fs = std::filesystem;
namespace pf = tolvex::platform;

class PlatformFileHandle : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tolvex-handles-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string temp_file(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(PlatformFileHandle, the_bytes_are_in_the_file_once_the_handle_goes) {
    const std::string path = temp_file("gone.txt");
    {
        pf::file_handle file(path.c_str(), "wb");
        ASSERT_TRUE(file);
        ASSERT_TRUE(pf::write_file(file.get(), "abc", 3));
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "abc");
}

TEST_F(PlatformFileHandle, close_answers_what_became_of_the_file) {
    const std::string path = temp_file("closed.txt");
    pf::file_handle none((path + ".absent").c_str(), "rb");
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.close()); // nothing was open

    pf::file_handle file(path.c_str(), "wb");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file);
    EXPECT_FALSE(file.close()); // closed once only

    pf::file_handle failing(path.c_str(), "wb");
    ASSERT_TRUE(failing);
    pf::fail_file_steps(1, 1); // the close step fails, as a full disk makes it
    EXPECT_FALSE(failing.close());
    pf::fail_file_steps(0, 0);
}

TEST_F(PlatformFileHandle, moving_hands_the_file_over) {
    const std::string path = temp_file("moved.txt");
    pf::file_handle first(path.c_str(), "wb");
    ASSERT_TRUE(first);
    pf::file_handle second(std::move(first));
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    pf::file_handle third;
    third = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third.close());
}

// The host's writers: a new file is created in its place (one create, no rename); for one that is
// there that create fails, and it is replaced through a temporary renamed over it.
TEST_F(PlatformFileHandle, a_new_file_is_written_in_place_an_old_one_through_a_temporary) {
    const std::string path = temp_file("picture.bmp");
    auto steps_of = [&](const std::string& bytes) {
        std::vector<std::string> log;
        pf::log_file_steps(&log);
        const bool written = pf::write_file_new_or_replacing(path, bytes);
        pf::log_file_steps(nullptr);
        EXPECT_TRUE(written);
        std::string kinds;
        for (const std::string& step : log) {
            const std::string what = step.substr(step.find(' ') + 1);
            if (step.rfind("create ", 0) == 0) kinds += what == path ? "create in place; " : "create temporary; ";
            if (step.rfind("rename ", 0) == 0) kinds += what.substr(what.find(" > ") + 3) == path ? "rename over it; " : "rename elsewhere; ";
        }
        return kinds;
    };
    EXPECT_EQ(steps_of("first"), "create in place; ");
    std::ifstream first(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "first");
    first.close();
    EXPECT_EQ(steps_of("second"), "create in place; create temporary; rename over it; "); // the first create finds it there
    std::ifstream second(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "second");
    second.close();
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "picture.bmp");
}

#if !defined(_WIN32)
// Descriptors of this process that still hold a file removed from the folder.
int held_removed_files(const fs::path& folder) {
    int held = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind(folder.string(), 0) == 0 && target.find(" (deleted)") != std::string::npos) ++held;
    }
    return held;
}

// The file a rename replaces is let go behind the caller (at once with worker threads off): its
// storage does not stay taken.
TEST_F(PlatformFileHandle, a_file_replaced_by_a_rename_is_let_go) {
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "worker threads" : "no worker threads");
        pf::set_worker_threads(threads);
        for (int i = 0; i < 20; ++i) {
            std::ofstream(temp_file("old"), std::ios::binary) << std::string(4096, 'o');
            std::ofstream(temp_file("new"), std::ios::binary) << "new";
            ASSERT_TRUE(pf::replace_file(temp_file("new").c_str(), temp_file("old").c_str()));
        }
        if (!threads) {
            EXPECT_EQ(held_removed_files(dir), 0);
        }
        for (int wait = 0; wait < 500 && held_removed_files(dir) > 0; ++wait) usleep(10000);
        EXPECT_EQ(held_removed_files(dir), 0);
        std::ifstream in(temp_file("old"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    }
    pf::set_worker_threads(true);
}
#endif

} // namespace
