// A result held in memory between the image window and its files, its file work on another
// thread: taken and stored it leaves the files write_kept_result leaves, read and put it loads
// what load_kept_result loads with the same messages; nothing of its folder is open between the
// take and the store, and a store interrupted at any file step leaves the frame whole.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/worker_thread.h"
#include "results/folder_lock.h"
#include "results/held_result.h"
#include "results/host_temporaries.h"
#include "results/staged_result.h"
#include "unit/support/kept_results_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvex;

class ResultsHeld : public host_core_test::kept_results_fixture {
protected:
    void TearDown() override {
        platform::fail_file_steps(0, 0);
        kept_results_fixture::TearDown();
    }
    // The frame's files by suffix (those present), the header without its time stamp and its
    // identity, which every keep makes anew.
    std::map<std::string, std::string> frame_files(const std::string& stem) const {
        std::map<std::string, std::string> found;
        for (const char* suffix : {".txt", ".z", ".i", ".r", ".shdcmr", "_c.bmp"}) {
            if (!fs::exists(stem + suffix)) continue;
            std::string bytes = contents(stem + suffix);
            if (std::string(suffix) == ".txt") {
                const size_t third = bytes.find('\n', bytes.find('\n', bytes.find('\n') + 1) + 1);
                bytes.erase(third + 1, bytes.find('\n', third + 1) - third);
                const size_t identity = bytes.find("TOLVEX identity ");
                if (identity != std::string::npos) bytes.erase(identity, bytes.find('\n', identity) + 1 - identity);
            }
            found[suffix] = bytes;
        }
        return found;
    }
    // The identity the frame's header gives (0: none).
    static unsigned long long identity_of(const std::string& stem) {
        result_header stored;
        if (!read_result_header((stem + ".txt").c_str(), stored) || !stored.identity.has_own) return 0;
        return stored.identity.own;
    }
    // The temporaries in the folder and in its host folder.
    std::vector<std::string> temporaries(const std::string& in) const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(in)) {
            const std::string name = e.path().filename().string();
            if (!platform::temporary_token(name).empty()) found.push_back(name);
        }
        return found;
    }
    // Stores on a worker thread, as the effector pass does.
    int store_on_worker(held_result& held) {
        int answer = -2;
        platform::worker_thread worker;
        worker.post([&] { answer = store_result(held); });
        worker.wait_all();
        return answer;
    }
    int take_and_store(const std::string& pattern_text, int frame) {
        held_result held;
        const int taken = take_result(host.get(), pattern_text.c_str(), frame, held);
        return taken != kept_written ? taken : store_on_worker(held);
    }
    std::string held_pattern() const { return folder + "QUENBRIXEL_Eff0_%04d.txt"; }
    std::string held_stem(int frame) const {
        char name[64];
        std::snprintf(name, sizeof name, "QUENBRIXEL_Eff0_%04d", frame);
        return folder + name;
    }
};

TEST_F(ResultsHeld, taken_and_stored_it_leaves_the_files_the_writer_leaves) {
    struct row {
        const char* name;
        int width, height;
        bool real_color;
    };
    // In turn over the same frame: a result without real colour replaces one with it.
    const row rows[] = {{"real colour", 7, 5, true}, {"without real colour", 6, 4, false}, {"one pixel", 1, 1, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        render(r.width, r.height, r.real_color);
        ASSERT_EQ(write(0, 3), kept_written);
        ASSERT_EQ(take_and_store(held_pattern(), 3), kept_written);
        const auto written = frame_files(file(0, 3, ""));
        EXPECT_EQ(frame_files(held_stem(3)), written);
        EXPECT_NE(identity_of(held_stem(3)), 0u);
        EXPECT_NE(identity_of(held_stem(3)), identity_of(file(0, 3, "")));
        EXPECT_EQ(written.count(".r"), r.real_color ? 1u : 0u);
        EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
    }
}

TEST_F(ResultsHeld, read_and_put_it_loads_what_the_loader_loads) {
    struct row {
        const char* name;
        bool real_color;
        const char* cut;  // a binary cut short: a damaged frame
        bool no_header;   // a frame not rendered
    };
    const row rows[] = {{"real colour", true, nullptr, false},
                        {"without real colour", false, nullptr, false},
                        {"damaged", true, ".i", false},
                        {"not rendered", false, nullptr, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        render(9, 6, r.real_color);
        ASSERT_EQ(write(0, 5), kept_written);
        if (r.cut) fs::resize_file(file(0, 5, r.cut), 7);
        if (r.no_header) fs::remove(file(0, 5, ".txt"));

        struct outcome {
            bool shown;
            std::vector<std::string> messages, boxes;
            std::vector<float> z;
            std::vector<pixel_rgba> pixels;
            bool operator==(const outcome& o) const {
                return shown == o.shown && messages == o.messages && boxes == o.boxes && z == o.z &&
                       pixels.size() == o.pixels.size() &&
                       std::equal(pixels.begin(), pixels.end(), o.pixels.begin(), [](const pixel_rgba& a, const pixel_rgba& b) {
                           return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                       });
            }
        };
        auto loaded_by = [&](auto load) {
            render(9, 6, r.real_color); // another image in the window first
            const size_t messages = io.messages().size(), boxes = io.boxes().size();
            outcome o;
            o.shown = load();
            o.messages.assign(io.messages().begin() + static_cast<std::ptrdiff_t>(messages), io.messages().end());
            o.boxes.assign(io.boxes().begin() + static_cast<std::ptrdiff_t>(boxes), io.boxes().end());
            o.z = host->image_window().z();
            o.pixels = host->image_window().pixels();
            return o;
        };
        const outcome by_loader = loaded_by([&] { return this->load(0, 5); });
        const outcome by_held = loaded_by([&] {
            held_result held;
            platform::worker_thread worker;
            worker.post([&] { read_result(pattern(0).c_str(), 5, held); });
            worker.wait_all();
            return put_result(host.get(), held, true);
        });
        EXPECT_EQ(by_held.shown, !r.cut && !r.no_header);
        EXPECT_TRUE(by_held == by_loader);
    }
}

// "Stale file handle" on a read (a network file system's file that another machine renamed a new
// one over): the reader opens the file again by name once and reads it from its start; a second
// stale read of it is judged as any short read (the values it did not give stay zero).
TEST_F(ResultsHeld, a_read_that_meets_a_stale_handle_opens_the_file_again_by_name_once) {
    struct row {
        const char* name;
        int stale_reads;
        bool whole;
    };
    const row rows[] = {{"none", 0, true}, {"one", 1, true}, {"two in a row", 2, false}};
    for (const bool held_reader : {false, true}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(held_reader ? "read_result, " : "load_kept_result, ") + r.name);
            render(9, 6, false);
            const std::vector<float> rendered(host->image_window().z().begin(), host->image_window().z().end());
            ASSERT_TRUE(std::any_of(rendered.begin(), rendered.end(), [](float v) { return v != 0.0f; }));
            ASSERT_EQ(write(0, 5), kept_written);
            // Other values in the window first.
            std::fill(host->image_window().z().begin(), host->image_window().z().end(), -7.0f);
            platform::fail_reads_as_stale(r.stale_reads);
            bool shown = false;
            if (held_reader) {
                held_result held;
                platform::worker_thread worker;
                worker.post([&] { read_result(pattern(0).c_str(), 5, held); });
                worker.wait_all();
                shown = put_result(host.get(), held, true);
            } else {
                shown = load(0, 5);
            }
            platform::fail_reads_as_stale(0);
            EXPECT_TRUE(shown);
            const std::vector<float> z(host->image_window().z().begin(), host->image_window().z().end());
            ASSERT_EQ(z.size(), rendered.size());
            if (r.whole)
                EXPECT_EQ(z, rendered);
            else
                EXPECT_TRUE(std::all_of(z.begin(), z.end(), [](float v) { return v == 0.0f; }));
        }
    }
}

// The host's camera record and bitmap, written at the take under the take's token, are a live
// writer's until the store: a start-up pass meanwhile (another process's, or this one's through
// a lock file handle of its own) leaves them, and the store keeps them. A take given up leaves
// nothing, and its token is no longer alive.
TEST_F(ResultsHeld, a_taken_results_host_files_are_a_live_writers_until_it_is_stored) {
    render(8, 6, true);
    ASSERT_EQ(write(0, 0), kept_written);
    const auto written = frame_files(file(0, 0, ""));
    held_result held;
    std::vector<std::string> steps;
    platform::log_file_steps(&steps);
    ASSERT_EQ(take_result(host.get(), held_pattern().c_str(), 0, held), kept_written);
    platform::log_file_steps(nullptr);
    ASSERT_EQ(temporaries(folder).size(), 2u);
    // The host's thread creates its names only in the host folder.
    const std::string host_folder = folder + host_files_folder_name + platform::path_separator;
    for (const std::string& step : steps)
        if (step.rfind("create ", 0) == 0) {
            EXPECT_EQ(step.rfind("create " + host_folder, 0), 0u) << step;
        }
    EXPECT_EQ(temporaries(host_folder).size(), 2u);
    clean_interrupted_results(folder.c_str());
    EXPECT_EQ(temporaries(folder).size(), 2u);
    EXPECT_EQ(store_on_worker(held), kept_written) << held.cause;
    EXPECT_EQ(frame_files(held_stem(0)), written);
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});

    ASSERT_EQ(take_result(host.get(), held_pattern().c_str(), 1, held), kept_written);
    const std::string token = platform::temporary_token(temporaries(folder).at(0));
    discard_taken(held);
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
    folder_lock lock(folder);
    EXPECT_FALSE(lock.alive(token));
}

// Where the host folder cannot be made or its names would not fit, the host's files wait beside
// the frames as before; a link in its place is never written through.
TEST_F(ResultsHeld, without_a_host_folder_the_hosts_files_wait_in_the_work_folder) {
    struct row {
        const char* name;
        const char* in_place; // "file", "link" or nothing in the host folder's place
        size_t folder_length; // of a nested work folder, 0: the fixture's
    };
    const row rows[] = {{"a file in its place", "file", 0},
#if !defined(_WIN32)
                        {"a link in its place", "link", 0},
#endif
                        {"its names too long for the path limit", nullptr, 200}};
    render(6, 4, true);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string in = folder;
        if (r.folder_length) {
            while (in.size() < r.folder_length) in += "deeper" + std::string(1, platform::path_separator);
            fs::create_directories(in);
        }
        const std::string own = in + host_files_folder_name;
        const std::string aside = folder + "aside";
        fs::create_directories(aside);
        if (r.in_place && std::string(r.in_place) == "file") std::ofstream(own) << "user";
        if (r.in_place && std::string(r.in_place) == "link") fs::create_directory_symlink(aside, own);
        held_result held;
        ASSERT_EQ(take_result(host.get(), (in + "QUENBRIXEL_Eff0_%04d.txt").c_str(), 0, held), kept_written);
        EXPECT_EQ(platform::temporary_token(fs::path(held.camera_written).filename().string()).empty(), false);
        EXPECT_EQ(fs::path(held.camera_written).parent_path(), fs::path(in).parent_path());
        EXPECT_EQ(store_on_worker(held), kept_written) << held.cause;
        EXPECT_TRUE(fs::exists(in + "QUENBRIXEL_Eff0_0000_c.bmp"));
        EXPECT_TRUE(fs::exists(in + "QUENBRIXEL_Eff0_0000.shdcmr"));
        EXPECT_TRUE(fs::is_empty(aside));
        clean_interrupted_results(in.c_str());
        EXPECT_TRUE(fs::is_empty(aside));
        if (r.in_place && std::string(r.in_place) == "file") {
            EXPECT_EQ(contents(own), "user");
        }
        fs::remove(own);
        fs::remove(aside);
    }
}

// Every file step of a store fails in turn, alone (a full disk) and with every step after it (a
// kill): the frame is the earlier one or the new one, whole; a single failure leaves no temporary,
// and the cleaning of the start-up pass removes what a kill left (and a commit note left behind).
TEST_F(ResultsHeld, a_store_interrupted_at_any_file_step_leaves_the_frame_whole) {
    render(8, 6, false);
    ASSERT_EQ(take_and_store(held_pattern(), 1), kept_written);
    const auto earlier = frame_files(held_stem(1));
    render(5, 4, true);
    ASSERT_EQ(take_and_store(held_pattern(), 2), kept_written);
    const auto later = frame_files(held_stem(2));

    for (const bool killed : {false, true}) {
        bool finished = false;
        for (long n = 1; !finished; ++n) {
            SCOPED_TRACE((killed ? "killed at step " : "step failing: ") + std::to_string(n));
            ASSERT_LT(n, 1000);
            render(8, 6, false);
            ASSERT_EQ(take_and_store(held_pattern(), 0), kept_written);
            const unsigned long long earlier_identity = identity_of(held_stem(0));
            render(5, 4, true);
            held_result held;
            ASSERT_EQ(take_result(host.get(), held_pattern().c_str(), 0, held), kept_written);
            const unsigned long long later_identity = held.values.identity.own;
            platform::fail_file_steps(n, killed ? LONG_MAX : n);
            const int answer = store_on_worker(held);
            finished = platform::fail_file_steps(0, 0) < n;
            if (!killed) {
                EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
                if (answer != kept_written) {
                    EXPECT_FALSE(held.cause.empty());
                }
            }
            discard_taken(held);
            clean_interrupted_results(folder.c_str());
            EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(folder + commit_note_name));
            const auto found = frame_files(held_stem(0));
            EXPECT_TRUE(found == earlier || found == later) << "neither whole frame";
            // Its identity is the one of the frame whose files are there.
            EXPECT_EQ(identity_of(held_stem(0)), found == later ? later_identity : earlier_identity);
            if (answer == kept_written) {
                EXPECT_EQ(found, later);
            }
        }
    }
}

} // namespace
