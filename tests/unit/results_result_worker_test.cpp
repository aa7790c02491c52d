// The worker's stores in two steps: a store posted behind is put in place only after the next
// store's files are written and the read after them, and a store that fails drops the stores
// after it, whose temporaries go. The jobs run in the posting thread here, so that each step's
// moment is known, except where the worker's own threads are the point. With recycled
// temporaries the files the stores replace are written over by later stores, never while another
// name shares them, and a store killed at any step leaves its frame whole.
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/worker_thread.h"
#include "results/folder_lock.h"
#include "results/result_worker.h"
#include "results/spare_files.h"
#include "results/staged_result.h"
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
        spare_files::set_recycling(recycling_before);
        kept_results_fixture::TearDown();
    }
    const bool recycling_before = spare_files::recycling();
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
    // The spare files in the folder, by their final name's extension.
    std::map<std::string, int> spares() const {
        std::map<std::string, int> found;
        for (const auto& e : fs::directory_iterator(folder))
            if (!spare_token(e.path().filename().string()).empty()) ++found[e.path().extension().string()];
        return found;
    }
    // An effected frame's binaries and its header's first lines (its size), what makes it one
    // store's frame; a header missing: empty.
    std::map<std::string, std::string> frame_bytes(int frame) const {
        const std::string stem = effected(frame).substr(0, effected(frame).size() - 4);
        std::map<std::string, std::string> found;
        if (!fs::exists(stem + ".txt")) return found;
        const std::string header = contents(stem + ".txt");
        found[".txt"] = header.substr(0, header.find('\n', header.find('\n') + 1));
        for (const char* suffix : {".z", ".i", ".r"})
            if (fs::exists(stem + suffix)) found[suffix] = contents(stem + suffix);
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

// With recycled temporaries each file a store replaces keeps a spare name, at most one frame's
// for each of the worker's slots, and a later store's binary of the same kind (not its header,
// not the host's files) is that file written over in place, grown or shrunk to its size; a spare
// that another name shares (a user's hard link) is not written over. The spares go with the
// worker, and every frame in place holds its own bytes under its one name.
TEST_F(ResultsWorker, recycled_temporaries_write_over_the_replaced_files_and_go_with_the_worker) {
    {
        result_worker worker(true);
        for (int frame = 0; frame < 6; ++frame) take_and_store(worker, frame, false);
    }
    render(5, 3, true); // other sizes than the files replaced
    for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(write(0, frame), kept_written);
    spare_files::set_recycling(true);
    std::vector<std::string> steps;
    std::map<std::string, std::string> users_links;
    platform::log_file_steps(&steps);
    {
        result_worker worker(true);
        for (int frame = 0; frame < 6; ++frame) {
            take_and_store(worker, frame, true);
            read(worker, frame % 3);
            for (const auto& [extension, count] : spares()) {
                EXPECT_TRUE(extension == ".z" || extension == ".i" || extension == ".r") << extension;
                EXPECT_LE(count, result_worker::slot_count) << extension;
            }
            if (frame != 3) continue;
            for (const auto& e : fs::directory_iterator(folder)) {
                if (spare_token(e.path().filename().string()).empty()) continue;
                const std::string link = folder + "mine" + std::to_string(users_links.size()) + e.path().extension().string();
                fs::create_hard_link(e.path(), link);
                users_links[link] = contents(link);
            }
            ASSERT_FALSE(users_links.empty());
        }
        worker.put_all_in_place();
        for (const store_outcome& done : worker.finished_stores(true)) EXPECT_EQ(done.written, kept_written) << done.cause;
    }
    platform::log_file_steps(nullptr);
    EXPECT_EQ(spares(), (std::map<std::string, int>{}));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    for (const auto& [link, bytes] : users_links) EXPECT_EQ(contents(link), bytes) << link;
    for (int frame = 0; frame < 6; ++frame)
        for (const char* suffix : {".z", ".i", ".r"}) {
            char name[64];
            std::snprintf(name, sizeof name, "QUENBRIXEL_Eff0_%04d%s", frame, suffix);
            EXPECT_EQ(contents(folder + name), contents(file(0, frame, suffix))) << name;
            EXPECT_EQ(fs::hard_link_count(folder + name), 1u) << name;
        }
    std::map<std::string, int> overwritten;
    for (const std::string& step : steps)
        if (step.rfind("overwrite ", 0) == 0) ++overwritten[fs::path(step.substr(10)).extension().string()];
    // A spare is taken only after the folder was flushed behind the rename that made it the old
    // file's last name (before, a power cut could put the old file back in place).
    std::map<std::string, size_t> linked; // spare, the step that made it
    size_t folder_flushed = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        const size_t to = step.find(" > ");
        if (step.rfind("flush-folder ", 0) == 0) folder_flushed = i;
        if (step.rfind("link ", 0) == 0) linked[step.substr(to + 3)] = i;
        if (step.rfind("rename ", 0) == 0 && linked.count(step.substr(7, to - 7))) {
            EXPECT_GT(folder_flushed, linked[step.substr(7, to - 7)]) << step;
        }
    }
    EXPECT_GE(overwritten[".z"], 3);
    EXPECT_GE(overwritten[".i"], 3);
    EXPECT_EQ(overwritten.size(), 3u); // .z, .i and .r only
}

// A store whose folder flush fails keeps no spare: its renames may not be on the disk, and the
// files they replaced may be the ones in place after a power cut.
TEST_F(ResultsWorker, a_store_whose_folder_is_not_flushed_keeps_no_spare) {
    spare_files::set_recycling(true);
    auto store_frame_0 = [&](long failing, std::vector<std::string>* steps) {
        result_worker worker(true);
        held_result& slot = worker.free_slot();
        EXPECT_EQ(take_result(host.get(), effected_pattern().c_str(), 0, slot), kept_written);
        platform::log_file_steps(steps);
        platform::fail_file_steps(failing, failing);
        worker.store_behind(slot, 0, false);
        const std::vector<store_outcome> done = worker.finished_stores(true);
        platform::fail_file_steps(0, 0);
        platform::log_file_steps(nullptr);
        EXPECT_EQ(done.size(), 1u);
        EXPECT_EQ(done.at(0).written == kept_written, failing == 0);
        return spares();
    };
    store_frame_0(0, nullptr); // an earlier frame to replace
    std::vector<std::string> steps;
    EXPECT_FALSE(store_frame_0(0, &steps).empty());
    long folder_flush = 0;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].rfind("flush-folder ", 0) == 0) folder_flush = long(i) + 1;
    ASSERT_GT(folder_flush, 0);
    EXPECT_EQ(store_frame_0(folder_flush, nullptr), (std::map<std::string, int>{}));
}

// The start-up pass removes the spares whose writer is dead and leaves a live one's; a spare is
// never taken for a temporary of a set: a dead writer's header temporary whose binaries are
// there only as spares of its token is no complete set, and nothing of it is put in place.
TEST_F(ResultsWorker, the_startup_pass_removes_dead_spares_and_takes_none_for_a_set) {
    const std::string dead = "p1r0badf00d";
    fs::copy_file(file(0, 1, ".txt"), platform::temporary_name(file(0, 5, ".txt"), dead));
    const std::vector<std::string> dead_spares = {folder + "QUENBRIXEL_0_0005." + dead + ".spare.z",
                                                  folder + "QUENBRIXEL_0_0005." + dead + ".spare.i"};
    fs::copy_file(file(0, 1, ".z"), dead_spares[0]);
    fs::copy_file(file(0, 1, ".i"), dead_spares[1]);
    std::ofstream(folder + "notes." + dead + ".spare.txt", std::ios::binary) << "mine\n";
    std::string live;
    {
        spare_files kept(result_worker::slot_count);
        live = kept.link_before_replacing(file(0, 2, ".z"));
        ASSERT_FALSE(live.empty());
        EXPECT_FALSE(spare_token(fs::path(live).filename().string()).empty());
        kept.replaced(file(0, 2, ".z"), live, true);

        clean_interrupted_results(folder.c_str());
        EXPECT_TRUE(fs::exists(live));
        for (const std::string& spare : dead_spares) EXPECT_FALSE(fs::exists(spare)) << spare;
        EXPECT_FALSE(fs::exists(file(0, 5, ".txt")));
        EXPECT_FALSE(fs::exists(file(0, 5, ".z")));
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_EQ(contents(folder + "notes." + dead + ".spare.txt"), "mine\n");
    }
    EXPECT_FALSE(fs::exists(live));
    EXPECT_TRUE(load(0, 2));
}

// A recycled store over an earlier frame, interrupted at every file step in turn, alone (a full
// disk) and with every step after it, the worker's end included (a kill): the frame is the earlier
// one or the new one, whole, the new one when the store answered that it was kept; the start-up
// pass leaves no temporary, no spare and no commit note.
TEST_F(ResultsWorker, a_recycled_store_interrupted_at_any_file_step_leaves_the_frame_whole) {
    spare_files::set_recycling(true);
    auto store_pass = [&](long fail_from, long fail_to, std::vector<std::string>* steps) {
        result_worker worker(true);
        take_and_store(worker, 1, false); // its replaced files are the spares frame 0 takes
        held_result& slot = worker.free_slot();
        EXPECT_EQ(take_result(host.get(), effected_pattern().c_str(), 0, slot), kept_written);
        platform::log_file_steps(steps);
        platform::fail_file_steps(fail_from, fail_to);
        worker.store_behind(slot, 0, false);
        const std::vector<store_outcome> done = worker.finished_stores(true);
        return done.size() == 2 ? done[1] : store_outcome{};
    };
    auto earlier_frames = [&] {
        spare_files::set_recycling(false);
        render(8, 6, false);
        for (const int frame : {0, 1}) {
            result_worker worker(true);
            take_and_store(worker, frame, false);
        }
        spare_files::set_recycling(true);
        render(5, 4, true);
    };
    earlier_frames();
    const auto earlier = frame_bytes(0);
    std::vector<std::string> steps;
    EXPECT_EQ(store_pass(0, 0, &steps).written, kept_written);
    platform::log_file_steps(nullptr);
    const auto later = frame_bytes(0);
    ASSERT_NE(earlier, later);
    long overwrites = 0;
    for (const std::string& step : steps) overwrites += step.rfind("overwrite ", 0) == 0;
    ASSERT_GE(overwrites, 2) << "frame 0 takes no spare";

    for (const bool killed : {false, true}) {
        bool finished = false;
        for (long n = 1; !finished; ++n) {
            SCOPED_TRACE((killed ? "killed at step " : "step failing: ") + std::to_string(n));
            ASSERT_LT(n, 1000);
            earlier_frames();
            store_outcome done;
            {
                done = store_pass(n, killed ? LONG_MAX : n, nullptr);
            }
            finished = platform::fail_file_steps(0, 0) < n;
            if (!killed) {
                EXPECT_EQ(temporaries(), std::vector<std::string>{});
                EXPECT_EQ(spares(), (std::map<std::string, int>{}));
            }
            clean_interrupted_results(folder.c_str());
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
            EXPECT_EQ(spares(), (std::map<std::string, int>{}));
            EXPECT_FALSE(fs::exists(folder + commit_note_name));
            const auto found = frame_bytes(0);
            EXPECT_TRUE(found == earlier || found == later) << "neither whole frame";
            if (done.written == kept_written && !done.dropped) {
                EXPECT_EQ(found, later);
            }
        }
    }
}

} // namespace
