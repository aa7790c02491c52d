// The comparison movie's file name.
#include <gtest/gtest.h>

#include <string>

#include "commands/compare.h"

using namespace tolvex;

TEST(CompareMovie, NamedAfterBothSectionsAndThePictureInTheFolder) {
    const std::string folder = "C:\\" + std::string(230, 'f') + "\\";
    struct row {
        std::string folder;
        int section, other;
        comparison_picture picture;
        std::string movie;
    } rows[] = {
        {"D:\\work\\", 0, 1, comparison_picture::side_by_side, "D:\\work\\QUENBRIXEL_Cmp0_1_SideBySide.mov"},
        {"D:\\work\\", 0, 1, comparison_picture::wipe, "D:\\work\\QUENBRIXEL_Cmp0_1_Wipe.mov"},
        {"D:\\work\\", 5, 2, comparison_picture::difference, "D:\\work\\QUENBRIXEL_Cmp5_2_Difference.mov"},
        // a name too long for a path is still the movie's name, so that the refusal can name it
        {folder + "abcdefgh", 3, 4, comparison_picture::wipe, folder + "abcdefghQUENBRIXEL_Cmp3_4_Wipe.mov"},
    };
    for (const row& r : rows)
        EXPECT_EQ(comparison_movie_path(r.folder.c_str(), r.section, r.other, r.picture), r.movie) << r.folder;
}
