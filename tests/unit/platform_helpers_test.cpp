// Platform helpers on real temporary folders: the application folder, folder tests and creation,
// the pickers (through the host's picker on native), text conversion, files and enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "unit/support/environment.h"
#include "platform/platform.h"
#include "sdk/host.h"

namespace fs = std::filesystem;
namespace pf = tolvex::platform;

namespace {

constexpr char S = pf::path_separator;

using test_support::set_env;

// A fresh folder under the system's temporary folder, removed afterwards; path() ends in S.
class temp_folder {
public:
    explicit temp_folder(const char* tag) {
        root_ = fs::temp_directory_path() / (std::string("tolvex_pf_") + tag + "_" + std::to_string(std::rand()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~temp_folder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string path() const {
        std::string p = root_.string();
        if (p.back() != S) p += S;
        return p;
    }

private:
    fs::path root_;
};

TEST(PlatformHostAppFolder, is_the_executable_folder_with_a_final_separator) {
    char buffer[260];
    ASSERT_TRUE(pf::host_app_folder(buffer, 259));
    const std::string folder = buffer;
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), S);
    EXPECT_TRUE(pf::folder_exists(buffer));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(PlatformHostAppFolder, refuses_bad_buffers_and_a_folder_that_does_not_fit) {
    EXPECT_FALSE(pf::host_app_folder(nullptr, 259));
    char buffer[8] = "xxxxxxx";
    EXPECT_FALSE(pf::host_app_folder(buffer, 1));
    EXPECT_STREQ(buffer, "xxxxxxx"); // untouched before step 1 passes
    EXPECT_FALSE(pf::host_app_folder(buffer, 2));
    EXPECT_STREQ(buffer, ""); // empty after a later failure
}

TEST(PlatformFolderExists, answers_for_the_folder_of_the_path) {
    temp_folder t("exists");
    const std::string base = t.path();
    fs::create_directories(base + "TOLVEXTemp");
    std::ofstream(base + "TOLVEXTemp" + S + "kept.txt") << "x";
    std::ofstream(base + "replaced") << "x";
    const std::pair<std::string, bool> cases[] = {
        {base + "TOLVEXTemp" + S, true},                   // folder with its final separator
        {base + "TOLVEXTemp" + S + "kept.txt", true},      // a file: its folder exists
        {base + "TOLVEXTemp" + S + "not_there.txt", true}, // the file need not exist
        {base + "missing" + S, false},                     // folder absent
        {base + "missing" + S + "file.txt", false},        // file in an absent folder
        {base + "TOLVEXTemp" + S + S, false},              // empty last name
        {"no_separator_at_all", false},
        {"", false},
        {std::string(1, S), false},     // a root has no parent to look in
        {base + "replaced" + S, false}, // a work folder replaced by a file
        {base + "replaced" + S + "kept.txt", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(pf::folder_exists(path.c_str()), expected) << path;
    EXPECT_FALSE(pf::folder_exists(nullptr));
}

// Japanese names: in code page 932 the second byte of ソ, 表 and 能 is 0x5C, the backslash.
TEST(PlatformSeparators, step_by_characters) {
    const std::string sep(1, S);
    const struct {
        std::string path;
        long first, last; // -1: none
    } cases[] = {
        {"C:" + sep + "ソフト" + sep, 2, static_cast<long>(std::string("C:" + sep + "ソフト").size())},
        {"表" + sep + "能", static_cast<long>(std::string("表").size()), static_cast<long>(std::string("表").size())},
        {"ソ", -1, -1},
        {"能力", -1, -1},
        {sep + "abc", 0, 0},
        {"abc", -1, -1},
        {"", -1, -1},
        {"x\x83", -1, -1}, // a lead byte without its second byte ends the text
    };
    for (const auto& c : cases) {
        const char* path = c.path.c_str();
        const char* first = pf::first_separator(path);
        const char* last = pf::last_separator(path);
        EXPECT_EQ(first ? first - path : -1, c.first) << c.path;
        EXPECT_EQ(last ? last - path : -1, c.last) << c.path;
    }
    EXPECT_EQ(pf::first_separator(nullptr), nullptr);
    EXPECT_EQ(pf::last_separator(nullptr), nullptr);
}

TEST(PlatformSplitChosenFile, splits_at_the_last_separator_by_characters) {
    const std::string sep(1, S);
    const struct {
        std::string chosen, title, folder, name;
    } cases[] = {
        {"C:" + sep + "ソフト" + sep + "能.mov", "", "C:" + sep + "ソフト" + sep, "能.mov"},
        {"C:" + sep + "表" + sep + "clip.mov", "clip.mov", "C:" + sep + "表" + sep, "clip.mov"},
        {sep + "work" + sep + "take.avi", "", sep + "work" + sep, "take.avi"},
    };
    for (const auto& c : cases) {
        char folder[260] = "old folder";
        char name[260] = "old name";
        EXPECT_TRUE(pf::split_chosen_file(c.chosen.c_str(), c.title.c_str(), folder, name)) << c.chosen;
        EXPECT_EQ(std::string(folder), c.folder) << c.chosen;
        EXPECT_EQ(std::string(name), c.name) << c.chosen;
    }
}

TEST(PlatformMakeFolderPath, creates_folders_up_to_the_last_separator) {
    temp_folder t("make");
    const std::string base = t.path();
    const std::string without = base + "a" + S + "b" + S + "c";
    EXPECT_TRUE(pf::make_folder_path(without.c_str()));
    EXPECT_TRUE(fs::is_directory(base + "a" + S + "b"));
    EXPECT_FALSE(fs::exists(without)); // the text after the last separator is not created

    const std::string with = base + "x" + S + "y" + S + "z" + S;
    EXPECT_TRUE(pf::make_folder_path(with.c_str()));
    EXPECT_TRUE(fs::is_directory(base + "x" + S + "y" + S + "z"));
    EXPECT_TRUE(pf::make_folder_path(with.c_str())); // already there
    EXPECT_TRUE(pf::folder_exists(with.c_str()));

    std::ofstream(base + "plain.txt") << "x";
    const std::string under_file = base + "plain.txt" + S + "sub" + S;
    EXPECT_FALSE(pf::make_folder_path(under_file.c_str()));
}

TEST(PlatformUtf8ToOemText, cuts_to_the_destination_and_converts_the_whole_source) {
    const std::string long_source(300, 'k');
    char out[256];
    pf::utf8_to_oem_text(long_source.c_str(), out, 256);
    EXPECT_EQ(std::string(out), std::string(255, 'k'));

    const std::string very_long(5000, 'q');
    std::string big(6000, '\1');
    pf::utf8_to_oem_text(very_long.c_str(), big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(std::string(big.c_str()), very_long);

    char small[4] = "zzz";
    pf::utf8_to_oem_text("", small, 4);
    EXPECT_STREQ(small, "");
    pf::utf8_to_oem_text("abcdef", small, 1);
    EXPECT_STREQ(small, "");
    pf::utf8_to_oem_text("abcdef", small, 4);
    EXPECT_STREQ(small, "abc");
}

#if !defined(_WIN32)
TEST(PlatformUtf8ToOemText, utf8_locale_and_failed_conversion_copy_the_source) {
    const char* japanese = "\xE6\x97\xA5\xE6\x9C\xAC"; // 日本
    char out[64];
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        pf::utf8_to_oem_text(japanese, out, sizeof out);
        EXPECT_STREQ(out, japanese);
    }
    std::setlocale(LC_CTYPE, "C"); // ASCII: the conversion fails, the source is copied unchanged
    pf::utf8_to_oem_text(japanese, out, sizeof out);
    EXPECT_STREQ(out, japanese);
    std::setlocale(LC_CTYPE, saved.c_str());
}

// The host's picker on a platform without system dialogs.
struct fake_picker : file_picker_interface {
    bool answer = true;
    std::string result;
    std::string seen_title, seen_initial;
    bool pick_folder(const char* title, char* path, int capacity) override {
        seen_title = title;
        if (!answer) return false;
        std::snprintf(path, capacity, "%s", result.c_str());
        return true;
    }
    bool pick_save_file(const char* title, const char* initial_path, char* path, int capacity) override {
        seen_title = title;
        seen_initial = initial_path;
        if (!answer) return false;
        std::snprintf(path, capacity, "%s", result.c_str());
        return true;
    }
};

TEST(PlatformChooseFolder, gives_the_choice_with_a_final_separator) {
    fake_picker picker;
    char path[262] = "/old/";
    picker.result = "/movies";
    EXPECT_TRUE(pf::choose_folder(&picker, path));
    EXPECT_STREQ(path, "/movies/");
    EXPECT_EQ(picker.seen_title, "フォルダを選択してください。");
    picker.result = "/kept/";
    EXPECT_TRUE(pf::choose_folder(&picker, path));
    EXPECT_STREQ(path, "/kept/");
    picker.result = std::string(259, 'm'); // the longest path still gets its separator
    picker.result[0] = '/';
    EXPECT_TRUE(pf::choose_folder(&picker, path));
    EXPECT_EQ(std::string(path), picker.result + "/");

    std::snprintf(path, sizeof path, "/old/");
    picker.answer = false;
    EXPECT_FALSE(pf::choose_folder(&picker, path));
    EXPECT_STREQ(path, "/old/");
    EXPECT_FALSE(pf::choose_folder(nullptr, path));
    EXPECT_STREQ(path, "/old/");
}

TEST(PlatformChooseSaveFile, splits_the_choice_into_folder_and_name) {
    fake_picker picker;
    char folder[260] = "/work/movies/";
    char name[260] = "take1.avi";
    picker.result = "/elsewhere/final/take2.avi"; // the user moved to another folder
    EXPECT_TRUE(pf::choose_save_file(&picker, "AVI\0*.avi\0", "Movie", folder, name));
    EXPECT_EQ(picker.seen_initial, "/work/movies/take1.avi");
    EXPECT_EQ(picker.seen_title, "Movie");
    EXPECT_STREQ(folder, "/elsewhere/final/");
    EXPECT_STREQ(name, "take2.avi");

    picker.answer = false;
    EXPECT_FALSE(pf::choose_save_file(&picker, "", "Movie", folder, name));
    EXPECT_STREQ(folder, "/elsewhere/final/");
    EXPECT_STREQ(name, "take2.avi");

    // A folder that would not fit 260 bytes is refused rather than cut into another path.
    picker.answer = true;
    picker.result = "/" + std::string(300, 'd') + "/x.avi";
    EXPECT_FALSE(pf::choose_save_file(&picker, "", "Movie", folder, name));
    EXPECT_STREQ(folder, "/elsewhere/final/");
    EXPECT_FALSE(pf::choose_save_file(nullptr, "", "Movie", folder, name));
}

TEST(PlatformForEachEntry, does_not_report_symbolic_links_as_folders) {
    temp_folder t("links");
    const std::string base = t.path();
    fs::create_directories(base + "real");
    fs::create_directory_symlink(base, base + "loop");
    std::set<std::pair<std::string, bool>> seen;
    pf::for_each_entry(base.c_str(), [&](const char* name, bool is_folder) { seen.insert({name, is_folder}); });
    EXPECT_EQ(seen, (std::set<std::pair<std::string, bool>>{{"real", true}, {"loop", false}}));
}
#endif

#if defined(_WIN32)
// The Windows forms of the folder rules, with drive letters and backslashes.
TEST(PlatformWindowsPaths, folder_rules_with_drive_letters) {
    std::error_code ec;
    fs::remove_all("C:\\tolvex_pf_work", ec);
    EXPECT_FALSE(pf::folder_exists("C:\\tolvex_pf_work\\TOLVEXTemp\\"));
    EXPECT_TRUE(pf::make_folder_path("C:\\tolvex_pf_work\\TOLVEXTemp\\movie.avi"));
    EXPECT_TRUE(fs::is_directory("C:\\tolvex_pf_work\\TOLVEXTemp"));
    EXPECT_FALSE(fs::exists("C:\\tolvex_pf_work\\TOLVEXTemp\\movie.avi"));
    EXPECT_TRUE(pf::folder_exists("C:\\tolvex_pf_work\\TOLVEXTemp\\"));
    EXPECT_TRUE(pf::folder_exists("C:\\tolvex_pf_work\\TOLVEXTemp\\frame0001.txt"));
    EXPECT_FALSE(pf::folder_exists("C:"));
    char app[260];
    ASSERT_TRUE(pf::host_app_folder(app, 259));
    EXPECT_EQ(app[1], ':');
    EXPECT_EQ(std::string(app).back(), '\\');
    fs::remove_all("C:\\tolvex_pf_work", ec);
}

// A drive root that the folder picker gives (C:\, the application's drive, Wine's Z:\) is a folder,
// also as the folder of a file's path; a letter without a drive, a bare drive and a root of another
// form are not.
TEST(PlatformWindowsPaths, drive_roots_are_folders) {
    char app[260];
    ASSERT_TRUE(pf::host_app_folder(app, 259));
    const std::string app_root = std::string(app, 3);
    std::string no_drive;
    for (char letter = 'Q'; letter <= 'Y' && no_drive.empty(); ++letter)
        if (!fs::exists(std::string(1, letter) + ":\\")) no_drive = std::string(1, letter) + ":\\";
    ASSERT_FALSE(no_drive.empty());
    const std::pair<std::string, bool> cases[] = {
        {"C:\\", true},
        {"c:\\", true},
        {app_root, true},
        {app_root + "frame0001.txt", true}, // a file in the root: its folder exists
        {no_drive, false},
        {no_drive + "frame0001.txt", false},
        {"C:", false},
        {"\\", false},   // the current drive's root without its letter
        {"1:\\", false}, // no drive letter
        {"CC:\\", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(pf::folder_exists(path.c_str()), expected) << path;
}
#endif

TEST(PlatformForEachEntry, lists_files_and_folders_without_dot_entries) {
    temp_folder t("entries");
    const std::string base = t.path();
    fs::create_directories(base + "sub");
    std::ofstream(base + "a.dll") << "x";
    std::ofstream(base + "b.txt") << "x";
    std::set<std::pair<std::string, bool>> seen;
    pf::for_each_entry(base.c_str(), [&](const char* name, bool is_folder) { seen.insert({name, is_folder}); });
    EXPECT_EQ(seen, (std::set<std::pair<std::string, bool>>{{"sub", true}, {"a.dll", false}, {"b.txt", false}}));
    // The same without the final separator; a missing folder gives nothing.
    seen.clear();
    const std::string bare = base.substr(0, base.size() - 1);
    pf::for_each_entry(bare.c_str(), [&](const char* name, bool is_folder) { seen.insert({name, is_folder}); });
    EXPECT_EQ(seen.size(), 3u);
    int calls = 0;
    pf::for_each_entry((base + "missing").c_str(), [&](const char*, bool) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(PlatformFiles, open_file_fails_writes_to_paths_holding_the_injected_text) {
    temp_folder t("files");
    const std::string base = t.path();
    const std::string target = base + "inventory_FAILME.txt";
    const std::string other = base + "other.txt";
    set_env("TOLVEX_FAIL_WRITES", "FAILME");
    EXPECT_EQ(pf::open_file(target.c_str(), "w"), nullptr);
    EXPECT_EQ(pf::open_file(target.c_str(), "ab"), nullptr);
    FILE* f = pf::open_file(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    set_env("TOLVEX_FAIL_WRITES", nullptr);
    f = pf::open_file(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    set_env("TOLVEX_FAIL_WRITES", "FAILME");
    f = pf::open_file(target.c_str(), "r"); // reading is never failed
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    set_env("TOLVEX_FAIL_WRITES", nullptr);

    EXPECT_TRUE(pf::file_exists(target.c_str()));
    EXPECT_FALSE(pf::file_exists((base + "absent.txt").c_str()));
    EXPECT_FALSE(pf::file_exists(base.c_str()));                            // a folder is no file
    EXPECT_FALSE(pf::file_exists(base.substr(0, base.size() - 1).c_str())); // nor without separator
    EXPECT_FALSE(pf::file_exists(""));
}

// Native: a link planted where a file is written is never written through, whatever the mode.
TEST(PlatformFiles, writing_never_follows_a_link) {
    if (pf::path_separator != '/') GTEST_SKIP() << "symbolic links: native only";
    temp_folder t("planted");
    const std::string document = t.path() + "document.txt", link = t.path() + "planted.txt";
    std::ofstream(document, std::ios::binary) << "precious";
    fs::create_symlink(document, link);
    for (const char* mode : {"w", "wb", "ab", "wb+", "wbx"}) {
        SCOPED_TRACE(mode);
        FILE* f = pf::open_file(link.c_str(), mode);
        EXPECT_EQ(f, nullptr);
        if (f) {
            std::fputs("written through", f);
            std::fclose(f);
        }
    }
    std::ifstream in(document, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

TEST(PlatformLibraries, missing_library_and_null_module_give_null) {
    EXPECT_EQ(pf::load_library(""), nullptr);
    EXPECT_EQ(pf::load_library(nullptr), nullptr);
    const std::string missing = fs::temp_directory_path().string() + S + "no_such_library_here.dll";
    EXPECT_EQ(pf::load_library(missing.c_str()), nullptr);
    EXPECT_EQ(pf::find_export(nullptr, "get_id"), nullptr);
    pf::free_library(nullptr);
}

} // namespace
