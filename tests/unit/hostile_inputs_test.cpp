// Hostile inputs through the reference host: damaged headers and binaries, texts with printf
// conversions and over-long paths, damaged records, a long unload list word, a kept frame that
// goes between the frame check and its load, folder loops. Each gives the rules' message or a
// clear refusal, writes nothing outside the work folder and leaves earlier kept results as they were.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/host_application.h"
#include "commands/effector_run.h"
#include "commands/save_copy.h"
#include "core/image_files.h"
#include "core/scene_impl.h"
#include "effects/pending_movie.h"
#include "results/frame_state.h"
#include "results/held_result.h"
#include "results/staged_result.h"
#include "unit/support/kept_results_fixture.h"
#include "registry/plugin_scan.h"
#include "registry/unload_list.h"
#include "results/kept_result.h"
#include "unit/support/keep_result.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvex;

void put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = host_core_test::file_contents(e.path().string());
    return files;
}

class HostileInputs : public host_core_test::kept_results_fixture {
protected:
    void SetUp() override {
        kept_results_fixture::SetUp();
        // An earlier kept result (section 1, frame 0) that nothing below may change.
        render(8, 6);
        ASSERT_EQ(write(1, 0), kept_written);
        earlier = snapshot(folder);
    }
    void render(int width, int height) { kept_results_fixture::render(width, height, false); }
    void expect_earlier_intact() {
        for (const auto& [path, bytes] : earlier) {
            ASSERT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(contents(path), bytes) << path;
        }
    }

    void clear_boxes() { box_mark = io.boxes().size(); }
    std::vector<std::string> boxes() const {
        return {io.boxes().begin() + static_cast<long>(box_mark), io.boxes().end()};
    }

    std::map<std::string, std::string> earlier;
    size_t box_mark = 0;
};

// Headers no image can have: a clear "not rendered" box naming the frame, nothing loaded.
TEST_F(HostileInputs, damaged_headers_are_frames_not_rendered) {
    const std::string ten_mb(10 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"huge sizes", "2147483647\n2147483647\n0\n"},
        {"overflowing product", "65536\n65536\n1\n"},
        {"negative sizes", "-640\n-480\n0\n"},
        {"non-numeric sizes", "wide\nhigh\nyes\n"},
        {"missing lines", "8\n"},
        {"empty", ""},
        {"10 MB line", ten_mb + "\n" + ten_mb + "\n"},
        {"binary garbage", std::string("\x00\xff\x7f\x80\x01\n\x02\x03\r\r\n\xfe", 12)},
    };
    put(file(0, 3, ".z"), std::string(8 * 6 * 4, '\1'));
    put(file(0, 3, ".i"), std::string(8 * 6 * 4, '\2'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(file(0, 3, ".txt"), c.header);
        clear_boxes();
        EXPECT_FALSE(load(0, 3));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_NE(boxes()[0].find("The rendering of this scene is not done yet."), std::string::npos);
    }
    expect_earlier_intact();
}

// A header of a real size with damaged text lines (10 MB, %n, binary) still loads: the texts
// are cut, never run as formats, and the binaries give the image.
TEST_F(HostileInputs, long_and_formatting_header_lines_load) {
    const std::string ten_mb(10 * 1024 * 1024, 'y');
    put(file(0, 4, ".txt"), "8\n6\n0\n" + ten_mb + "\n%n%s%s%s%n\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
    put(file(0, 4, ".z"), std::string(8 * 6 * 4, '\0'));
    put(file(0, 4, ".i"), std::string(8 * 6 * 4, '\x40'));
    clear_boxes();
    EXPECT_TRUE(load(0, 4));
    EXPECT_TRUE(boxes().empty());
    result_header h;
    ASSERT_TRUE(read_result_header(file(0, 4, ".txt").c_str(), h));
    EXPECT_LT(std::strlen(h.time_stamp), static_cast<size_t>(header_text_size));
    expect_earlier_intact();
}

// Short and long binaries are a damaged frame: refused with a box naming the frame and the file,
// the image window left as it was.
TEST_F(HostileInputs, truncated_and_oversized_binaries) {
    render(8, 6);
    ASSERT_EQ(write(0, 5), kept_written);
    for (const char* suffix : {".z", ".i"}) {
        SCOPED_TRACE(suffix);
        const std::string whole = contents(file(0, 5, suffix));
        for (size_t size : {size_t{0}, size_t{7}, size_t{8 * 6 * 4 + 1000000}}) {
            put(file(0, 5, suffix), std::string(size, '\x11'));
            const auto before = host->image_window().pixels();
            clear_boxes();
            EXPECT_FALSE(load(0, 5));
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_NE(boxes()[0].find(file(0, 5, suffix)), std::string::npos) << boxes()[0];
            EXPECT_EQ(host->image_window().pixels().size(), 8u * 6);
            EXPECT_EQ(std::memcmp(host->image_window().pixels().data(), before.data(), before.size() * 4), 0);
        }
        put(file(0, 5, suffix), whole);
    }
    expect_earlier_intact();
}

// A link in place of a kept binary, to a private file of the right size, is no file of the frame:
// the load, the pass's read, the pixels' read and the frame check count the frame damaged and
// name the link.
TEST_F(HostileInputs, links_in_place_of_kept_binaries_are_damaged_frames) {
    if (platform::path_separator != '/') GTEST_SKIP() << "symbolic links: native only";
    kept_results_fixture::render(8, 6, true);
    ASSERT_EQ(write(0, 9), kept_written);
    const frame_expectation expected{8, 6, 1, {}};
    for (const char* suffix : {".z", ".i", ".r"}) {
        SCOPED_TRACE(suffix);
        const std::string link = file(0, 9, suffix);
        const std::string secret = folder + "private" + suffix;
        fs::rename(link, secret);
        fs::create_symlink(secret, link);

        clear_boxes();
        EXPECT_FALSE(load(0, 9));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_NE(boxes()[0].find(link + " "), std::string::npos) << boxes()[0];
        held_result held;
        read_result(pattern(0).c_str(), 9, held);
        EXPECT_EQ(held.state, stored_state::damaged);
        EXPECT_EQ(held.damaged, link);
        kept_pixels pixels;
        EXPECT_FALSE(read_kept_pixels(host.get(), pattern(0).c_str(), 9, true, pixels));
        const frame_verdict verdict = judge_kept_frame(file(0, 9, ".txt"), expected, [](float*) {});
        EXPECT_EQ(verdict.state, frame_state::damaged);
        EXPECT_EQ(verdict.damaged_file, fs::path(link).filename().string());

        fs::remove(link);
        fs::rename(secret, link);
        EXPECT_TRUE(load(0, 9));
    }
    expect_earlier_intact();
}

// A kept frame removed after the frame check and before its load: the load answers false, no
// crash, the window keeps a whole image of the right size.
TEST_F(HostileInputs, kept_frame_deleted_between_check_and_load) {
    render(8, 6);
    ASSERT_EQ(write(0, 0), kept_written);
    ASSERT_EQ(write(0, 1), kept_written);
    ASSERT_TRUE(check_kept_frames(&scene(), pattern(0).c_str(), 2));
    for (const char* suffix : {".z", ".i", ".txt"}) {
        SCOPED_TRACE(suffix);
        const std::string gone = contents(file(0, 1, suffix));
        fs::remove(file(0, 1, suffix));
        EXPECT_FALSE(load(0, 1));
        EXPECT_EQ(host->image_window().pixels().size(), 8u * 6);
        put(file(0, 1, suffix), gone);
    }
    expect_earlier_intact();
}

// Work folders and scene names with printf conversions and with more than 300 characters.
TEST_F(HostileInputs, conversions_and_long_texts_in_folders_and_names) {
    const std::string percent_folder = folder + "%n%s%x%d" + platform::path_separator;
    fs::create_directories(percent_folder);
    scene().set_name("%n%s%s%s %p");
    render(8, 6);
    ASSERT_EQ(test_support::keep_result(host.get(), (percent_folder + kept_name_pattern[2]).c_str(),
                                        result_help_buffers[2], 0, false, false),
              kept_written);
    EXPECT_TRUE(fs::exists(percent_folder + "QUENBRIXEL_2_0000.z"));
    result_header h;
    ASSERT_TRUE(read_result_header((percent_folder + "QUENBRIXEL_2_0000.txt").c_str(), h));
    EXPECT_STREQ(h.scene_name, "%n%s%s%s %p");
    EXPECT_TRUE(load_kept_result(host.get(), (percent_folder + kept_name_pattern[2]).c_str(), 0, true));

    // A folder text longer than a path holds: the names are cut, nothing is written beside it.
    const std::string long_folder = folder + std::string(300, 'L') + platform::path_separator;
    const auto before = snapshot(folder);
    scene().set_name(std::string(400, 'N').c_str());
    const int answer = test_support::keep_result(host.get(), (long_folder + kept_name_pattern[3]).c_str(),
                                                 result_help_buffers[3], 0, false, false);
    EXPECT_NE(answer, kept_written);
    EXPECT_EQ(snapshot(folder), before);

    char caption[path_size];
    for (const std::string& p : {percent_folder, long_folder, std::string(1000, '%')}) {
        folder_button_caption(p.c_str(), 0, caption, sizeof caption);
        EXPECT_LT(std::strlen(caption), sizeof caption);
        EXPECT_LE(header_path_from_pattern((p + "%n_%04d%s.txt").c_str(), 7).size(), path_size - 1u);
        EXPECT_LE(companion_names(p.c_str()).camera_file.size(), 255u + 7);
    }
    expect_earlier_intact();
}

// A stored section record with another version, one cut short and texts without terminator.
TEST_F(HostileInputs, damaged_section_records) {
    const int id = section_record_id_base + 0;
    section_settings_record good = initial_section_record(&scene(), 0);
    good.specify_work_folder = true;
    copy_text(good.work_folder, folder.c_str());
    ASSERT_TRUE(write_section_record(&scene(), good, id));
    ref_ptr<stream_interface> stream(scene().get_attribute_stream(id));
    ASSERT_TRUE(stream);
    auto* bytes = static_cast<reference_host::stream_impl*>(stream.get());
    const std::vector<uint8_t> stored = bytes->content();

    std::vector<uint8_t> other_version = stored;
    other_version[0] = 0xff, other_version[1] = 0xff, other_version[2] = 0xff, other_version[3] = 0x7f;
    bytes->set_content(other_version);
    section_settings_record read;
    ASSERT_TRUE(read_section_record(&scene(), read, id));
    EXPECT_STREQ(read.work_folder, good.work_folder);

    std::vector<uint8_t> unterminated = stored;
    std::fill(unterminated.begin() + 4, unterminated.begin() + 4 + 2 * path_size, 'A');
    bytes->set_content(unterminated);
    ASSERT_TRUE(read_section_record(&scene(), read, id));
    EXPECT_EQ(std::strlen(read.work_folder), path_size - 1u);
    EXPECT_EQ(std::strlen(read.movie_file), path_size - 1u);

    for (size_t cut : {size_t{0}, size_t{3}, size_t{100}, stored.size() - 1}) {
        SCOPED_TRACE(cut);
        bytes->set_content(std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<long>(cut)));
        section_settings_record partial;
        EXPECT_TRUE(read_section_record(&scene(), partial, id));
        EXPECT_LT(std::strlen(partial.work_folder), static_cast<size_t>(path_size));
        // The operations take the stored folder only when its flag, the last but two bytes, was read.
        EXPECT_EQ(section_record(&scene(), 0).specify_work_folder, cut == stored.size() - 1);
    }
    expect_earlier_intact();
}

// The unload list with a 5,000-character word: cut to what an entry holds, the rest of the word
// dropped, the words after it read.
TEST_F(HostileInputs, unload_list_with_a_5000_character_word) {
    const std::string path = folder + "unload.txt";
    put(path, "# comment\r\n" + std::string(5000, 'w') + ".dll next.dll\r\n");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    pb_Obj list(host.get());
    EXPECT_TRUE(read_unload_words(f, list));
    std::fclose(f);
    ASSERT_EQ(list.get_count(), 2u);
    EXPECT_EQ(std::string(list.get_text(0)), std::string(299, 'w'));
    EXPECT_STREQ(list.get_text(1), "next.dll");
    expect_earlier_intact();
}

// NUL bytes in the unload list: a NUL ends a word like a blank, so no entry is empty or cut at it;
// a list longer than what is read yields only the words within its first max_unload_list_bytes.
TEST_F(HostileInputs, unload_list_with_nul_bytes_or_past_its_bound) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"between two names", std::string("a.dll\0b.dll\r\n", 13), {"a.dll", "b.dll"}},
        {"before a name", std::string("\0x.dll\r\n", 8), {"x.dll"}},
        {"only NULs", std::string("\0\0\0\r\n", 5), {}},
        {"inside a comment", std::string("#c\0d.dll\r\ne.dll\0", 16), {"e.dll"}},
        {"a name after 5 MiB of blanks", "early.dll" + std::string(5 << 20, ' ') + "late.dll", {"early.dll"}},
    };
    const std::string path = folder + "unload.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(path, c.text);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        pb_Obj list(host.get());
        read_unload_words(f, list);
        std::fclose(f);
        std::vector<std::string> words;
        for (uint32_t i = 0; i < list.get_count(); ++i) words.emplace_back(list.get_text(i));
        EXPECT_EQ(words, c.words);
    }
    expect_earlier_intact();
}

// Native folders: a symbolic link loop and 120 levels of folders in the plug-ins folder. The walk
// ends, follows no link and finds only what lies within ten levels.
TEST_F(HostileInputs, plugin_folder_with_a_link_loop_and_deep_folders) {
    if (platform::path_separator != '/') GTEST_SKIP() << "symbolic links: native only";
    const std::string plugins = folder + "plugins";
    fs::create_directories(plugins);
    fs::create_directory_symlink(plugins, plugins + "/loop");
    fs::create_directory_symlink("..", plugins + "/up");
    std::string deep = plugins;
    for (int level = 1; level <= 120; ++level) {
        deep += "/d";
        fs::create_directory(deep);
        if (level == 9 || level == 10 || level == 120) put(deep + "/level" + std::to_string(level) + ".dll", "");
    }
    pb_Obj files(host.get());
    plugin_folder_walk(plugins.c_str(), files, 10);
    ASSERT_EQ(files.get_count(), 1u);
    EXPECT_NE(std::string(files.get_text(0)).find("level9.dll"), std::string::npos);
    expect_earlier_intact();
}

// Links planted in place of a frame's files, the inventory, the unload list and the camera record
// of a section copied onto are replaced by the new files; the documents they point at are left
// alone.
TEST_F(HostileInputs, planted_links_are_replaced_never_written_through) {
    if (platform::path_separator != '/') GTEST_SKIP() << "symbolic links: native only";
    const std::string document = folder + "users_document.odt";
    put(document, "precious");
    kept_results_fixture::render(4, 3, true);
    for (const char* suffix : {".txt", ".z", ".i", ".r", ".shdcmr", "_c.bmp"}) fs::create_symlink(document, file(0, 6, suffix));
    set_host_folder_override(folder.c_str());
    for (const char* name : {"PlugInIDFileName.txt", "OrlanPlugin_unload_list.txt"})
        fs::create_symlink(document, folder + name);

    EXPECT_EQ(write(0, 6), kept_written);
    pb_ID ids(host.get());
    pb_Obj bad(host.get());
    plugin_scan(ids, bad, false, true, 0);
    set_host_folder_override(nullptr);

    EXPECT_EQ(contents(document), "precious");
    for (const char* suffix : {".txt", ".z", ".i", ".r", ".shdcmr", "_c.bmp"}) {
        EXPECT_FALSE(fs::is_symlink(file(0, 6, suffix))) << suffix;
        EXPECT_TRUE(fs::is_regular_file(file(0, 6, suffix))) << suffix;
    }
    EXPECT_TRUE(load(0, 6));
    for (const char* name : {"PlugInIDFileName.txt", "OrlanPlugin_unload_list.txt"})
        EXPECT_FALSE(fs::is_symlink(folder + name)) << name;
    EXPECT_NE(contents(folder + "OrlanPlugin_unload_list.txt").find("TOLVEX.dll"), std::string::npos);

    // Copying section 1 onto section 2, whose camera record is a planted link.
    fs::create_symlink(document, file(2, 0, ".shdcmr"));
    copy_section(host.get(), 1, 2);
    EXPECT_EQ(contents(file(2, 0, ".i")), contents(file(1, 0, ".i")));
    EXPECT_FALSE(fs::is_symlink(file(2, 0, ".shdcmr")));
    EXPECT_EQ(contents(file(2, 0, ".shdcmr")), contents(file(1, 0, ".shdcmr")));
    EXPECT_EQ(contents(document), "precious");
    expect_earlier_intact();
}

// A header that is a folder, a FIFO or a device is a frame not rendered, at once; an unload list
// that is a FIFO or a device is replaced by a fresh list, and the scan ends. Device names (NUL,
// COM1 on win32) are no files to read.
TEST_F(HostileInputs, folders_fifos_and_devices_are_not_read) {
    struct special {
        const char* name;
        bool native_only;
        void (*make)(const std::string& path);
    };
    const special cases[] = {
        {"folder", false, [](const std::string& p) { fs::create_directory(p); }},
        {"FIFO", true, [](const std::string& p) { ASSERT_EQ(std::system(("mkfifo '" + p + "'").c_str()), 0); }},
        {"/dev/zero", true, [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
    };
    put(file(0, 7, ".z"), std::string(8 * 6 * 4, '\1'));
    put(file(0, 7, ".i"), std::string(8 * 6 * 4, '\2'));
    for (const special& c : cases) {
        if (c.native_only && platform::path_separator != '/') continue;
        SCOPED_TRACE(c.name);
        fs::remove_all(file(0, 7, ".txt"));
        c.make(file(0, 7, ".txt"));
        clear_boxes();
        EXPECT_FALSE(load(0, 7));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_NE(boxes()[0].find("The rendering of this scene is not done yet."), std::string::npos);
        result_header h;
        EXPECT_FALSE(read_result_header(file(0, 7, ".txt").c_str(), h));

        if (std::string(c.name) == "folder") continue; // a folder is not replaced by a list
        const std::string list = folder + "OrlanPlugin_unload_list.txt";
        fs::remove_all(list);
        c.make(list);
        set_host_folder_override(folder.c_str());
        pb_ID ids(host.get());
        pb_Obj bad(host.get());
        plugin_scan(ids, bad, false, false, 0);
        set_host_folder_override(nullptr);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list)));
        EXPECT_NE(contents(list).find("TOLVEX.dll"), std::string::npos);
    }
    // Device names are no files to read either (a serial port read would wait: the first device
    // read ends the test).
    const std::vector<std::string> devices =
        platform::path_separator == '/' ? std::vector<std::string>{"/dev/null", "/dev/zero"}
                                        : std::vector<std::string>{"NUL", "C:\\NUL", "COM1"};
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        result_header h;
        ASSERT_FALSE(read_result_header(device.c_str(), h));
        EXPECT_FALSE(platform::file_exists(device.c_str()));
        EXPECT_EQ(platform::regular_file_size(device.c_str()), -1);
    }
    expect_earlier_intact();
}

} // namespace

namespace {

// The start-up pass and the writers open, empty or remove no file they did not make: users'
// lock files stay as they are, and a lock file of the controller's name that is a hard link to a
// document (or a symbolic link, natively) is not used: the keep is refused, the document kept.
TEST_F(HostileInputs, users_lock_files_and_linked_lock_files_are_never_emptied) {
    put(folder + "build.lock", "release42\n");
    put(folder + "daemon.lock", "12345\n");
    put(folder + "QUENBRIXEL_0_0003.lock", "a user's file of a frame lock's name\n");
    clean_interrupted_results(folder.c_str());
    EXPECT_EQ(contents(folder + "build.lock"), "release42\n");
    EXPECT_EQ(contents(folder + "daemon.lock"), "12345\n");
    EXPECT_EQ(contents(folder + "QUENBRIXEL_0_0003.lock"), "a user's file of a frame lock's name\n");
    render(4, 3);
    ASSERT_EQ(write(0, 3), kept_written);
    EXPECT_EQ(contents(folder + "build.lock"), "release42\n");

    const std::string document = folder + "users_document.odt";
    put(document, "precious");
    struct link_case {
        const char* kind;
        bool native_only;
        void (*make)(const std::string& target, const std::string& link);
    } cases[] = {
        {"hard link", false, [](const std::string& t, const std::string& l) { fs::create_hard_link(t, l); }},
        {"symbolic link", true, [](const std::string& t, const std::string& l) { fs::create_symlink(t, l); }},
    };
    for (const link_case& c : cases) {
        if (c.native_only && platform::path_separator != '/') continue;
        SCOPED_TRACE(c.kind);
        const std::string lock = folder + folder_lock_name;
        fs::remove(lock);
        c.make(document, lock);
        EXPECT_EQ(write(0, 4), kept_header_failed);
        EXPECT_NE(saving_cause_line().find(folder_lock_name), std::string::npos) << saving_cause_line();
        EXPECT_FALSE(fs::exists(file(0, 4, ".txt")));
        EXPECT_FALSE(load(0, 4));
        EXPECT_EQ(contents(document), "precious");
        fs::remove(lock);
    }
    EXPECT_EQ(write(0, 4), kept_written); // with the link gone, a lock file of its own again
    expect_earlier_intact();
}

// A header path whose companions (and their temporaries) do not fit the path limit is refused
// before any file is written, with the header's path in the line that follows the error; a
// shorter one keeps its frame under whole names.
TEST_F(HostileInputs, header_paths_whose_companions_do_not_fit_are_refused) {
    render(4, 3);
    const std::string name = "QUENBRIXEL_0_0000.txt";
    // The longest that keeps its frame: the bitmap's name is 2 characters longer than the header's,
    // and the reference host writes the bitmap's temporary through a temporary of its own.
    const size_t mark = platform::temporary_name("x", platform::new_write_token()).size() - 1;
    const size_t keeps = path_size - 1 - 2 - 2 * mark;
    for (const size_t length : {size_t(256), size_t(257), size_t(258), keeps}) {
        SCOPED_TRACE(length);
        // folder + "a/" + "b...b/" + name of the length
        const size_t filler = length - folder.size() - name.size() - 3;
        const std::string deep = folder + "a" + platform::path_separator + std::string(filler, 'b') + platform::path_separator;
        ASSERT_EQ(deep.size() + name.size(), length);
        fs::create_directories(deep);
        const std::string pattern = deep + kept_name_pattern[0];
        result_header header;
        const int answer = tolvex::write_kept_result(host.get(), pattern.c_str(), 0, false, header);
        if (length == keeps) {
            EXPECT_EQ(answer, kept_written) << saving_cause_line();
            EXPECT_TRUE(fs::exists(deep + name));
            EXPECT_TRUE(fs::exists(deep + "QUENBRIXEL_0_0000.shdcmr"));
        } else {
            EXPECT_EQ(answer, kept_header_failed);
            EXPECT_EQ(saving_cause_line().rfind(deep + name, 0), 0u) << saving_cause_line();
            EXPECT_NE(saving_cause_line().find("do not fit the path limit"), std::string::npos);
            for (const auto& e : fs::directory_iterator(deep))
                EXPECT_EQ(e.path().filename(), folder_lock_name) << "written: " << e.path();
        }
        fs::remove_all(folder + "a");
    }
    expect_earlier_intact();
}

// The reference host's own writers (the camera record, bitmaps) write a file that is there through a
// temporary of their own, created exclusively, renamed over it: a planted link is replaced, its target kept.
TEST_F(HostileInputs, the_hosts_writers_replace_planted_links) {
    if (platform::path_separator != '/') GTEST_SKIP() << "symbolic links: native only";
    const std::string document = folder + "users_document.odt";
    put(document, "precious");
    const std::string camera = folder + "camera.shdcmr", bitmap = folder + "picture.bmp";
    fs::create_symlink(document, camera);
    fs::create_symlink(document, bitmap);
    reference_host::write_camera_record(camera, reference_host::camera_setup{});
    const pixel_rgba pixels[4] = {};
    EXPECT_TRUE(reference_host::write_bmp32(bitmap, 2, 2, pixels));
    EXPECT_EQ(contents(document), "precious");
    for (const std::string& p : {camera, bitmap}) {
        EXPECT_FALSE(fs::is_symlink(p)) << p;
        EXPECT_TRUE(fs::is_regular_file(p)) << p;
    }
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// A movie is made under a temporary name of its own: two runs into one movie never share one,
// and a run begun removes what killed runs left of that movie (their temporaries and the host's
// own temporaries of them), never a live run's.
TEST_F(HostileInputs, movie_temporaries_are_each_runs_own_and_dead_ones_are_removed) {
    render(4, 3);
    const std::string movie = folder + "QUENBRIXEL_Eff0.mov";
    const std::string dead = platform::temporary_name(movie, "p7r0badf00d");
    const std::string dead_host = platform::temporary_name(dead, "p7r00000002");
    put(dead, "dead run");
    put(dead_host, "its host");
    put(folder + "QUENBRIXEL_Eff0.tmp.p7.tmp.mov", "an earlier version's");
    {
        pending_movie first(&rendering(), movie.c_str(), false, 12);
        EXPECT_TRUE(first.is_open());
        EXPECT_FALSE(fs::exists(dead));
        EXPECT_FALSE(fs::exists(dead_host));
        pending_movie second(&rendering(), movie.c_str(), false, 12);
        size_t temporaries = 0;
        for (const auto& e : fs::directory_iterator(folder))
            if (!platform::temporary_token(e.path().filename().string()).empty()) ++temporaries;
        EXPECT_GE(temporaries, 1u); // the first run's stays while it runs
    }
    clean_interrupted_results(folder.c_str());
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

} // namespace
