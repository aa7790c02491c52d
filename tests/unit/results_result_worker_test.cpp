// The worker's stores in two steps: a store posted behind is put in place only after the next
// store's files are written and the read after them, and a store that fails drops the stores
// after it, whose temporaries go. The jobs run in the posting thread here, so that each step's
// moment is known, except where the worker's own threads are the point.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/worker_thread.h"
#include "results/result_worker.h"
#include "unit/support/environment.h"
#include "unit/support/kept_results_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvex;

class ResultsWorker : public host_core_test::kept_results_fixture {
protected:
    void SetUp() override {
        kept_results_fixture::SetUp();
        platform::set_worker_threads(false);
        render(6, 4, true);
        for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(write(0, frame), kept_written);
    }
    void TearDown() override {
        platform::fail_file_steps(0, 0);
        platform::log_file_steps(nullptr);
        test_support::set_env("TOLVEX_FAIL_WRITES", nullptr);
        platform::set_worker_threads(true);
        kept_results_fixture::TearDown();
    }
    std::string effected(int frame) const {
        char name[64];
        std::snprintf(name, sizeof name, "QUENBRIXEL_Eff0_%04d.txt", frame);
        return folder + name;
    }
    std::string effected_pattern() const { return folder + "QUENBRIXEL_Eff0_%04d.txt"; }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            if (!platform::temporary_token(e.path().filename().string()).empty()) found.push_back(e.path().filename().string());
        return found;
    }
    void take_and_store(result_worker& worker, int frame, bool behind) {
        held_result& slot = worker.free_slot();
        ASSERT_EQ(take_result(host.get(), effected_pattern().c_str(), frame, slot), kept_written);
        worker.store_behind(slot, 0, behind);
    }
    void read(result_worker& worker, int frame) {
        held_result& slot = worker.free_slot();
        worker.read_ahead(slot, pattern(0), frame);
        worker.wait(slot);
        EXPECT_EQ(slot.state, stored_state::whole);
        worker.release(slot);
    }
};

TEST_F(ResultsWorker, a_store_behind_is_put_in_place_after_the_next_stores_files_and_the_read_after_them) {
    result_worker worker(true);
    take_and_store(worker, 0, true);
    EXPECT_FALSE(fs::exists(effected(0)));
    EXPECT_FALSE(temporaries().empty()); // its files are written under their temporary names
    read(worker, 1);
    EXPECT_FALSE(fs::exists(effected(0))); // the newest store waits for the next one
    EXPECT_TRUE(worker.finished_stores(true).empty());

    std::vector<std::string> steps;
    platform::log_file_steps(&steps);
    take_and_store(worker, 1, true);
    const size_t second_written = steps.size();
    read(worker, 2);
    platform::log_file_steps(nullptr);
    EXPECT_TRUE(fs::exists(effected(0)));
    EXPECT_FALSE(fs::exists(effected(1)));
    // Frame 0's files are put in place after frame 1's were written and frame 2 was read.
    size_t first_rename = steps.size(), read_lock = steps.size();
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].rfind("rename ", 0) == 0 && steps[i].find("QUENBRIXEL_Eff0_0000") != std::string::npos &&
            first_rename == steps.size())
            first_rename = i;
        if (steps[i].rfind("lock ", 0) == 0 && i >= second_written && read_lock == steps.size()) read_lock = i;
    }
    EXPECT_LT(read_lock, first_rename);
    for (size_t i = 0; i < second_written; ++i) EXPECT_EQ(steps[i].find("QUENBRIXEL_Eff0_0000"), std::string::npos) << steps[i];

    std::vector<store_outcome> done = worker.finished_stores(true);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].frame, 0);
    EXPECT_EQ(done[0].written, kept_written);
    worker.put_all_in_place();
    done = worker.finished_stores(true);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].frame, 1);
    EXPECT_EQ(done[0].written, kept_written);
    EXPECT_TRUE(fs::exists(effected(1)));
    EXPECT_EQ(contents(folder + "QUENBRIXEL_Eff0_0001.i"), contents(file(0, 1, ".i")));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(ResultsWorker, a_store_that_fails_drops_the_stores_after_it_and_their_temporaries) {
    struct row {
        const char* name;
        bool in_place; // it fails putting its files in place (else writing them)
    };
    for (const row r : {row{"writing", false}, row{"putting in place", true}}) {
        SCOPED_TRACE(r.name);
        for (const int frame : {0, 1}) {
            std::error_code ec;
            fs::remove(effected(frame), ec);
        }
        result_worker worker(true);
        held_result& first = worker.free_slot();
        ASSERT_EQ(take_result(host.get(), effected_pattern().c_str(), 0, first), kept_written);
        if (!r.in_place) platform::fail_file_steps(1, 1);
        worker.store_behind(first, 0, true);
        platform::fail_file_steps(0, 0);
        take_and_store(worker, 1, true);
        if (r.in_place) platform::fail_file_steps(1, 1);
        worker.put_all_in_place();
        platform::fail_file_steps(0, 0);
        const std::vector<store_outcome> done = worker.finished_stores(true);
        ASSERT_EQ(done.size(), 2u);
        EXPECT_NE(done[0].written, kept_written);
        EXPECT_FALSE(done[0].cause.empty());
        EXPECT_TRUE(done[1].dropped);
        EXPECT_FALSE(fs::exists(effected(0)));
        EXPECT_FALSE(fs::exists(effected(1)));
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}

// With the worker's threads, the stores after a failed one may have their files written, or be
// flushed, by the time it fails: they are dropped all the same, in order, and nothing of them
// stays. The failure is asked for by file name, as the threads' steps come in no fixed order.
TEST_F(ResultsWorker, with_its_threads_a_failed_store_drops_the_later_ones_whatever_their_step) {
    platform::set_worker_threads(true);
    struct row {
        const char* name;
        const char* failing; // the file whose creation fails
    };
    for (const row r : {row{"writing", "QUENBRIXEL_Eff0_0001.z"}, row{"putting in place", "QUENBRIXEL_Eff0_0001.txt"}}) {
        SCOPED_TRACE(r.name);
        for (const int frame : {0, 1, 2, 3}) {
            std::error_code ec;
            fs::remove(effected(frame), ec);
        }
        test_support::set_env("TOLVEX_FAIL_WRITES", r.failing);
        std::vector<store_outcome> done;
        {
            result_worker worker(true);
            for (const int frame : {0, 1, 2, 3}) {
                take_and_store(worker, frame, true);
                read(worker, frame % 3);
            }
            worker.put_all_in_place();
            done = worker.finished_stores(true);
        }
        test_support::set_env("TOLVEX_FAIL_WRITES", nullptr);
        ASSERT_EQ(done.size(), 4u);
        EXPECT_EQ(done[0].written, kept_written);
        EXPECT_TRUE(fs::exists(effected(0)));
        EXPECT_NE(done[1].written, kept_written);
        EXPECT_NE(done[1].cause.find("QUENBRIXEL_Eff0_0001"), std::string::npos) << done[1].cause;
        for (const int frame : {1, 2, 3}) EXPECT_FALSE(fs::exists(effected(frame))) << frame;
        EXPECT_TRUE(done[2].dropped);
        EXPECT_TRUE(done[3].dropped);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}

} // namespace
