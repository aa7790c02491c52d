// Kept results through the reference host: rendered frames written and loaded back, the loader's
// questions answered as a user would, and copies between sections.
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/host_application.h"
#include "unit/support/kept_results_fixture.h"
#include "results/kept_result.h"
#include "commands/save_copy.h"

namespace {

using namespace tolvex;
using reference_host::answer;
using reference_host::answer_kind;

class ResultsHost : public host_core_test::kept_results_fixture {
protected:
    // A file that is not there gives uintmax_t(-1), so it cannot be taken for an empty one, which
    // gives 0.
    static uintmax_t size_of(const std::string& p) {
        return std::filesystem::exists(p) ? std::filesystem::file_size(p) : uintmax_t(-1);
    }
};

TEST_F(ResultsHost, a_rendered_frame_comes_back_bit_for_bit) {
    render(40, 30, true);
    auto& window = host->image_window();
    // These are copies; the window is cleared and filled again before they are compared.
    const auto pixels = window.pixels();
    const auto zs = window.z();
    const auto reals = window.real_color();
    ASSERT_EQ(reals.size(), 40u * 30);
    ASSERT_EQ(write(0, 0), kept_written);
    EXPECT_TRUE(std::filesystem::exists(file(0, 0, "_c.bmp")));
    EXPECT_TRUE(std::filesystem::exists(file(0, 0, ".shdcmr")));

    // A window without an image is rendered once (keep Z on), then filled from the files.
    window.clear();
    // Keep Z is switched off so that the load has to switch it on itself before its one rendering;
    // without it there would be no Z block to fill.
    rendering().set_keep_z(false);
    ASSERT_TRUE(load(0, 0));
    EXPECT_TRUE(rendering().get_keep_z());
    ASSERT_EQ(window.pixels().size(), pixels.size());
    EXPECT_EQ(std::memcmp(window.pixels().data(), pixels.data(), pixels.size() * sizeof(pixel_rgba)), 0);
    EXPECT_EQ(std::memcmp(window.z().data(), zs.data(), zs.size() * sizeof(z_value)), 0);
    EXPECT_EQ(std::memcmp(window.real_color().data(), reals.data(), reals.size() * sizeof(real_color_value)), 0);
    EXPECT_TRUE(io.boxes().empty());
}

TEST_F(ResultsHost, header_text) {
    render(6, 4, false);
    scene().set_name("castle");
    ASSERT_EQ(write(0, 0), kept_written);
    std::string text = contents(file(0, 0, ".txt"));
    std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // win32 writes the header in text mode, native with plain line feeds.
    EXPECT_EQ(eol, platform::path_separator == '\\' ? "\r\n" : "\n");
    float m[16];
    scene().get_camera_matrix(m);
    std::string camera;
    for (int row = 0; row < 4; ++row)
        camera += format_text("%f\t%f\t%f\t%f", m[row * 4], m[row * 4 + 1], m[row * 4 + 2], m[row * 4 + 3]) + eol;
    // The stamp starts behind the third line end: with "6\n4\n0\n" the searches find 1, 3 and 5,
    // so it starts at 6, and with two-character line ends at 9. It is 19 characters long and is
    // taken from the file because the second of the write is not known here.
    const size_t stamp = text.find(eol, text.find(eol, text.find(eol) + 1) + 1) + eol.size();
    const std::string time_stamp = text.substr(stamp, 19);
    // The nine lines as earlier versions wrote them, then the frame's identity.
    const std::string nine = "6" + eol + "4" + eol + "0" + eol + time_stamp + eol + "castle" + eol + camera;
    EXPECT_EQ(text.substr(0, nine.size()), nine);
    // The match covers the rest of the text, so a further line behind the identity would fail it.
    EXPECT_TRUE(std::regex_match(text.substr(nine.size()), std::regex("TOLVEX identity [0-9a-f]{16}" + eol))) << text;
}

TEST_F(ResultsHost, file_sizes) {
    render(1, 1, false);
    ASSERT_EQ(write(1, 0), kept_written);
    EXPECT_EQ(size_of(file(1, 0, ".z")), 4u);
    EXPECT_EQ(size_of(file(1, 0, ".i")), 4u);
    EXPECT_FALSE(std::filesystem::exists(file(1, 0, ".r")));

    render(800, 600, true);
    ASSERT_EQ(write(1, 1), kept_written);
    // 800 x 600 is 480000 pixels: 4 bytes each for Z and for the image, 12 for real colour.
    EXPECT_EQ(size_of(file(1, 1, ".z")), 1920000u);
    EXPECT_EQ(size_of(file(1, 1, ".i")), 1920000u);
    EXPECT_EQ(size_of(file(1, 1, ".r")), 5760000u);
}

TEST_F(ResultsHost, size_question_takes_the_stored_size_after_yes) {
    render(64, 48, false);
    const auto pixels = host->image_window().pixels();
    ASSERT_EQ(write(0, 2), kept_written);
    render(32, 24, false);
    io.queue(answer{answer_kind::yes, {}, {}});
    ASSERT_TRUE(load(0, 2));
    EXPECT_EQ(io.boxes(), std::vector<std::string>{
                              "Image size is miss-match now(32x24) saved(64x48). May I continue to display?"});
    int w = 0, h = 0;
    rendering().get_image_size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(host->image_window().pixels().size(), pixels.size());
    EXPECT_EQ(std::memcmp(host->image_window().pixels().data(), pixels.data(), pixels.size() * 4), 0);
}

TEST_F(ResultsHost, real_color_question_answered_yes_loads_without_real_color) {
    render(8, 6, true);
    const auto pixels = host->image_window().pixels();
    ASSERT_EQ(write(0, 0), kept_written);
    render(8, 6, false);
    // after yes the real-colour file is not read
    std::ofstream(file(0, 0, ".r"), std::ios::binary) << std::string(8 * 6 * sizeof(real_color_value), '\x7f');
    // The filler above has the full length of a real-colour file, 8 x 6 values, so its length
    // gives the loader no reason to stop.
    io.queue(answer{answer_kind::yes, {}, {}});
    ASSERT_TRUE(load(0, 0));
    ASSERT_EQ(io.boxes().size(), 1u);
    EXPECT_EQ(io.boxes()[0].rfind("Saved data has real color.\n", 0), 0u);
    EXPECT_EQ(std::memcmp(host->image_window().pixels().data(), pixels.data(), pixels.size() * 4), 0);
}

TEST_F(ResultsHost, copy_between_sections_keeps_the_header) {
    render(5, 5, false);
    ASSERT_EQ(write(1, 3), kept_written);
    EXPECT_EQ(copy_result(host.get(), 1, 3, 2, 0), copy_done);
    // The whole text is compared, so the time stamp and the identity must travel with the copy
    // unchanged.
    EXPECT_EQ(contents(file(2, 0, ".txt")), contents(file(1, 3, ".txt")));
    EXPECT_EQ(contents(file(2, 0, ".i")), contents(file(1, 3, ".i")));
}

TEST_F(ResultsHost, still_save_through_the_dialog) {
    render(5, 4, false);
    // The dialog is answered OK with the text "0" for its item 0, and the frame looked for below
    // is frame 0 of section 3: 5 x 4 pixels of 4 bytes, 80 in all.
    io.queue(answer{answer_kind::ok, {{0, "0"}}, {}});
    EXPECT_TRUE(save_section_image(host.get(), kept_name_pattern[3], result_help_buffers[3], section_record_id_base + 3, 3));
    EXPECT_EQ(size_of(file(3, 0, ".i")), 80u);
    EXPECT_EQ(std::string(result_help_buffers[3]).rfind("Reload rendering result(RGB and Z value) to image window", 0), 0u);
}

} // namespace
