// The comparison movie's file name.
#include <gtest/gtest.h>

#include <string>

#include "commands/compare.h"

using namespace tolvex;

TEST(CompareMovie, NamedAfterBothSectionsInTheFolder) {
    const std::string folder = "C:\\" + std::string(230, 'f') + "\\";
    struct row {
        std::string folder;
        int section, other;
        std::string movie;
    } rows[] = {
        {"D:\\work\\", 0, 1, "D:\\work\\QUENBRIXEL_Cmp0_1.mov"},
        {"D:\\work\\", 5, 2, "D:\\work\\QUENBRIXEL_Cmp5_2.mov"},
        // a name too long for a path is still the movie's name, so that the refusal can name it
        {folder + "abcdefgh", 3, 4, folder + "abcdefghQUENBRIXEL_Cmp3_4.mov"},
    };
    for (const row& r : rows) EXPECT_EQ(comparison_movie_path(r.folder.c_str(), r.section, r.other), r.movie) << r.folder;
}
