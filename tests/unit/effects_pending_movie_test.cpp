// The temporary name a movie is made under before it is put in place, and what ending it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "effects/pending_movie.h"
#include "unit/support/inert_rendering.h"
#include "unit/support/settings_fakes.h"

using namespace tolvex;
using settings_test::native;

TEST(PendingMovie, TemporaryNameKeepsFolderAndExtension) {
    const std::string token = "p12r0a1b2c3d";
    const std::string mark = "." + token + ".tmp";
    const std::string folder = "C:\\" + std::string(230, 'f') + "\\";
    const std::string fits = folder + std::string(259 - folder.size() - 4 - mark.size(), 'c');
    struct row {
        std::string movie, temporary;
    } rows[] = {
        {"D:\\out\\QUENBRIXEL_0_0000.mov", "D:\\out\\QUENBRIXEL_0_0000" + mark + ".mov"},
        {"D:\\out\\clip.AVI", "D:\\out\\clip" + mark + ".AVI"},
        // a dot in the folder is not the name's extension
        {"D:\\v1.2\\clip", "D:\\v1.2\\clip" + mark},
        {"D:\\out\\.mov", "D:\\out\\" + mark + ".mov"},
        {"clip.mov", "clip" + mark + ".mov"},
        {"", ""},
        // a temporary name of exactly 259 characters fits, one more does not
        {fits + ".mov", fits + mark + ".mov"},
        {fits + "c.mov", ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(temporary_movie_path(native(r.movie).c_str(), token), native(r.temporary)) << r.movie;
}

namespace {

// Rendering options whose movie is a small text file, written at begin and again at end; end_movie
// throws when told to (the host could not finish the movie).
struct file_movie_rendering : test_support::inert_rendering {
    std::string path;
    bool end_throws = false;
    bool begin_movie(const char* movie, bool, uint32_t, int, int, int, int&, int&) override {
        path = movie;
        return write("begun");
    }
    void end_movie() override {
        if (end_throws) throw host_error("movie not finished");
        write("new movie");
    }
    bool write(const char* text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        std::fputs(text, f);
        return std::fclose(f) == 0;
    }
};

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// What becomes of the old movie and the temporary when a pending movie is ended: replaced only by a
// complete movie, and a finished movie that cannot take the old one's place kept where it was made.
TEST(PendingMovie, EndingKeepsTheOldMovieOrTheNewOne) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("tolvex-pending-movie-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    struct row {
        const char* name;
        bool complete, end_throws, folder_in_place;
        movie_end outcome;
        const char* movie;     // what the movie file holds afterwards (unused with the folder)
        const char* temporary; // what the temporary holds afterwards (null: it is gone)
    } rows[] = {
        {"complete", true, false, false, movie_end::in_place, "new movie", nullptr},
        {"stopped", false, false, false, movie_end::dropped, "old movie", nullptr},
        {"not finished by the host", true, true, false, movie_end::not_made, "old movie", nullptr},
        {"a folder in the movie's place", true, false, true, movie_end::kept_aside, "", "new movie"},
    };
    for (const row& r : rows) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path movie = folder / "clip.mov";
        const std::regex temporary_name(R"(clip\.p\d+r[0-9a-f]{8}\.tmp\.mov)");
        if (r.folder_in_place)
            fs::create_directory(movie);
        else
            std::ofstream(movie, std::ios::binary) << "old movie";
        file_movie_rendering rendering;
        rendering.end_throws = r.end_throws;
        pending_movie pending(&rendering, movie.string().c_str(), false, 30);
        ASSERT_TRUE(pending.is_open()) << r.name;
        const fs::path temporary = pending.temporary();
        EXPECT_EQ(temporary.parent_path(), folder) << r.name;
        EXPECT_TRUE(std::regex_match(temporary.filename().string(), temporary_name)) << temporary;
        EXPECT_EQ(pending.finish(r.complete), r.outcome) << r.name;
        EXPECT_FALSE(pending.is_open()) << r.name;
        if (r.folder_in_place)
            EXPECT_TRUE(fs::is_directory(movie)) << r.name;
        else
            EXPECT_EQ(contents(movie), r.movie) << r.name;
        EXPECT_FALSE(fs::exists(temporary)) << r.name;
        // A movie kept aside leaves its temporary name for one no cleaning of temporaries takes.
        if (r.temporary) {
            const fs::path kept = pending.temporary();
            EXPECT_TRUE(std::regex_match(kept.filename().string(), std::regex(R"(clip\.p\d+r[0-9a-f]{8}\.mov)"))) << kept;
            EXPECT_EQ(contents(kept), r.temporary) << r.name;
        }
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != "QUENBRIXEL_TOLVEX.lock") ++files;
        EXPECT_EQ(files, r.temporary ? 2u : 1u) << r.name;
    }
    fs::remove_all(folder);
}
