// The temporary name a movie is made under before it is put in place.
#include <gtest/gtest.h>

#include <string>

#include "effects/pending_movie.h"
#include "unit/support/settings_fakes.h"

using namespace tolvex;
using settings_test::native;

TEST(PendingMovie, TemporaryNameKeepsFolderAndExtension) {
    const std::string folder = "C:\\" + std::string(240, 'f') + "\\";
    const std::string fits = folder + std::string(259 - folder.size() - 8, 'c');
    struct row {
        std::string movie, temporary;
    } rows[] = {
        {"D:\\out\\QUENBRIXEL_0_0000.mov", "D:\\out\\QUENBRIXEL_0_0000.tmp.mov"},
        {"D:\\out\\clip.AVI", "D:\\out\\clip.tmp.AVI"},
        // a dot in the folder is not the name's extension
        {"D:\\v1.2\\clip", "D:\\v1.2\\clip.tmp"},
        {"D:\\out\\.mov", "D:\\out\\.tmp.mov"},
        {"clip.mov", "clip.tmp.mov"},
        {"", ""},
        // a temporary name of exactly 259 characters fits, one more does not
        {fits + ".mov", fits + ".tmp.mov"},
        {fits + "c.mov", ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(temporary_movie_path(native(r.movie).c_str()), native(r.temporary)) << r.movie;
}
