// Work folders, button captions and result file names.
#include <gtest/gtest.h>

#include <string>

#include "controller/controls.h"
#include "core/window_view.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"
#include "unit/support/settings_fakes.h"

using namespace tolvex;
using settings_test::native;

namespace {

// Checks how folder texts become button captions and how folders, section numbers and frame
// numbers become file names. init_work_paths fills global tables from one folder, section_folder
// picks the folder a section uses, and header_path, or join_pattern followed by
// header_path_from_pattern, puts the frame number into the name. movie_path_for and
// companion_names then derive further names from a header path. Expected paths are written with
// backslashes and passed through native to suit the target. The tests write to shared globals, and
// init_work_paths works once only, so each test needs them in their starting state.
class SettingsPaths : public ::testing::Test {
protected:
    settings_test::settings_globals globals;
};

// The buffer starts with a text of its own, so a call that writes nothing is not mistaken for an
// empty caption. Section -1 stands for the default folder button. The size passed on may be
// smaller than the real buffer, to test the bound.
std::string caption_of(const std::string& folder, int section, int size = path_size) {
    char caption[path_size] = "untouched";
    folder_button_caption(folder.c_str(), section, caption, size);
    return caption;
}

// The text after the last separator is dropped first. What is left is shown whole up to 26
// characters; a longer one becomes the part before the first separator, three dots and the last
// name, if those two names have at most 23 characters together. Otherwise the last name stands
// alone. 23 plus the three dots is again 26.
TEST_F(SettingsPaths, CaptionShortensLongFolders) {
    const std::string name25(25, 'n');
    const std::string name23(23, 'm');
    // Example: C:\Program Files\Host\TOLVEXTemp has 32 characters, and its head of 2 and last name
    // of 10 fit, giving C:...TOLVEXTemp. A text without a separator is left whole even at 28. The
    // length is counted in bytes: the path ending in ソフト has 25 characters but is still shortened.
    struct row {
        std::string folder, caption;
    } rows[] = {
        {"C:\\Program Files\\Host\\TOLVEXTemp\\", "C:...TOLVEXTemp"},
        {"D:\\work\\", "D:\\work"},
        {"plain name without separator", "plain name without separator"},
        // 30 characters, last name of 25: head and last name are more than 23 together
        {"XY:\\" + name25 + "\\", name25},
        // head and last name exactly 23 together
        {"C:\\deep\\deeper\\" + std::string(21, 'q') + "\\", "C:..." + std::string(21, 'q')},
        // T of exactly 26 characters is shown whole, 27 is shortened
        {"C:\\" + std::string(23, 'a') + "\\", "C:\\" + std::string(23, 'a')},
        {"C:\\xy\\" + std::string(21, 'b') + "\\", "C:..." + std::string(21, 'b')},
        // 27 characters whose head and last name are 24 together: the last name alone
        {"C:\\x\\" + std::string(22, 'b') + "\\", std::string(22, 'b')},
        // a long text that has its only separator at the end
        {std::string(40, 'z') + "\\", std::string(40, 'z')},
        // a file path: everything after the last separator goes
        {"D:\\work\\clip.mov", "D:\\work"},
        // an absolute path of the native kind: empty head
        {"\\opt\\Program Files\\Host\\TOLVEXTemp\\", "...TOLVEXTemp"},
        {"\\" + name23 + "\\", "\\" + name23},
        {"\\srv\\" + name23 + "\\", "..." + name23},
        {"", ""},
        // Japanese names whose second bytes are backslashes in code page 932
        {"C:\\Program Files\\Host\\ソフト\\", "C:...ソフト"},
        {"表示\\" + std::string(20, 'a') + "\\last\\", "表示...last"},
        {"D:\\能\\", "D:\\能"},
    };
    // A default folder that no row uses; a row equal to it would give section 3 the default text
    // instead of a shortened path.
    copy_text(default_work_folder, "elsewhere");
    for (const row& r : rows) {
        SCOPED_TRACE(r.folder);
        EXPECT_EQ(caption_of(native(r.folder), -1), native(r.caption));
        EXPECT_EQ(caption_of(native(r.folder), 3), native(r.caption));
    }
}

TEST_F(SettingsPaths, CaptionIsBoundedByTheBuffer) {
    // Size 4 leaves room for three characters and the terminator, and size 1 for the terminator
    // alone.
    EXPECT_EQ(caption_of(native("D:\\work\\"), -1, 4), native("D:\\"));
    EXPECT_EQ(caption_of(native("D:\\work\\"), -1, 1), "");
    // Without a separator the 400 characters are not shortened, so it is the buffer that cuts
    // them, to 259.
    EXPECT_EQ(caption_of(std::string(400, 'w'), -1), std::string(path_size - 1, 'w'));
    char untouched[4] = "abc";
    // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
    folder_button_caption("x", -1, untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

// A section whose folder equals default_work_folder gets a fixed text in the current language
// instead of a path. Section 0 counts as a section here; only the negative number marks the
// default button.
TEST_F(SettingsPaths, SectionButtonOnTheDefaultFolderSaysSo) {
    copy_text(default_work_folder, native("C:\\A\\").c_str());
    EXPECT_EQ(caption_of(native("C:\\A\\"), 0), "use default folder");
    EXPECT_EQ(caption_of(native("C:\\A\\"), 5), "use default folder");
    EXPECT_EQ(caption_of(native("C:\\A\\"), -1), native("C:\\A")); // the default button never does
    EXPECT_EQ(caption_of(native("c:\\a\\"), 0), native("c:\\a"));  // the comparison is exact
    english_texts = false;
    EXPECT_EQ(caption_of(native("C:\\A\\"), 2), "デフォルトを使用");
}

TEST_F(SettingsPaths, RefreshFolderButtonSetsCaptionAndHelp) {
    settings_test::fake_services services;
    copy_text(default_work_folder, native("C:\\Program Files\\Host\\TOLVEXTemp\\").c_str());
    // The button keeps working on this buffer: the test changes the text later and expects the
    // next refresh to show it. The buffer therefore has to live as long as the button.
    char section_folder_text[path_size];
    copy_text(section_folder_text, default_work_folder);
    work_folder_button_class default_button(&services, 7, nullptr, default_work_folder, controller_settings_id, -1);
    work_folder_button_class section_button(&services, 8, nullptr, section_folder_text, section_record_id_base + 1, 1);

    refresh_folder_button(&default_button);
    refresh_folder_button(&section_button);
    EXPECT_EQ(services.label[7], "C:...TOLVEXTemp");
    // The help carries the full folder, unshortened and followed by two spaces, while the caption
    // has the short form.
    EXPECT_EQ(services.help[7], "default work folder for new scene " + std::string(default_work_folder) + "  ");
    EXPECT_EQ(services.label[8], "use default folder");
    EXPECT_EQ(services.help[8], "use default work folder");

    // Now that the folder differs from the default, caption and help both switch from the fixed
    // text to the path.
    copy_text(section_folder_text, native("D:\\work\\").c_str());
    refresh_folder_button(&section_button);
    EXPECT_EQ(services.label[8], native("D:\\work"));
    EXPECT_EQ(services.help[8], native("work folder D:\\work\\  "));

    english_texts = false;
    refresh_folder_button(&default_button);
    refresh_folder_button(&section_button);
    EXPECT_EQ(services.help[7], "新規シーン用のデフォルトワークフォルダです " + std::string(default_work_folder) + "  ");
    EXPECT_EQ(services.help[8], native("ワークフォルダ D:\\work\\  "));
    copy_text(section_folder_text, default_work_folder);
    refresh_folder_button(&section_button);
    EXPECT_EQ(services.help[8], "現在、デフォルトワークフォルダを使用しています");

    // a folder holding printf conversions is shown as it is
    copy_text(section_folder_text, native("D:\\100%s%n\\").c_str());
    english_texts = true;
    refresh_folder_button(&section_button);
    EXPECT_EQ(services.help[8], native("work folder D:\\100%s%n\\  "));
    EXPECT_TRUE(services.refreshed.empty()); // the callers refresh the control
}

// One call sets the base folder, the default folder and the folder, name patterns and movie path
// of each section. The patterns keep their %04d, because the frame number is put in when a path is
// built.
TEST_F(SettingsPaths, InitWorkPathsFillsTheTableOnce) {
    const std::string folder = native("C:\\Program Files\\Host\\TOLVEXTemp\\");
    init_work_paths(folder.c_str());
    EXPECT_TRUE(paths_initialised);
    EXPECT_EQ(std::string(base_work_folder), folder);
    EXPECT_EQ(std::string(default_work_folder), folder);
    for (int s = 0; s < section_count; ++s) {
        SCOPED_TRACE(s);
        const std::string n = std::to_string(s);
        EXPECT_EQ(std::string(section_work_folder[s]), folder);
        EXPECT_EQ(std::string(kept_name_pattern[s]), "QUENBRIXEL_" + n + "_%04d.txt");
        EXPECT_EQ(std::string(effected_name_pattern[s]), "QUENBRIXEL_Eff" + n + "_%04d.txt");
        // the movie a run writes: named after kept frame 0; a new record names the Eff movie
        EXPECT_EQ(std::string(section_movie_path[s]), folder + "QUENBRIXEL_" + n + "_0000.mov");
        EXPECT_EQ(default_movie_path(s), folder + "QUENBRIXEL_Eff" + n + ".mov");
    }
    // The first call has set paths_initialised, so this one must change nothing; folders already
    // chosen would otherwise be lost.
    init_work_paths(native("D:\\other\\").c_str());
    EXPECT_EQ(std::string(base_work_folder), folder);
    EXPECT_EQ(std::string(section_movie_path[5]), folder + "QUENBRIXEL_5_0000.mov");
}

TEST_F(SettingsPaths, InitWorkPathsCutsLongFoldersAndKeepsPercents) {
    // 10 + 300 + 1 = 311 characters, more than the 259 that fit beside a terminator. The folder
    // itself is cut, but the movie path built from it is left empty. The name pattern holds no
    // folder and is unaffected.
    const std::string folder = native("C:\\%s%n%d\\") + std::string(300, 'f') + native("\\");
    init_work_paths(folder.c_str());
    EXPECT_EQ(std::string(base_work_folder), folder.substr(0, path_size - 1));
    EXPECT_EQ(std::string(section_work_folder[4]), folder.substr(0, path_size - 1));
    EXPECT_EQ(std::string(section_movie_path[4]), ""); // frame 0's header would not fit
    EXPECT_EQ(std::string(kept_name_pattern[4]), "QUENBRIXEL_4_%04d.txt");
}

// The section's own folder counts only while its flag is set; otherwise default_work_folder is
// used. A missing final separator is added, since file names are appended directly to the result.
// An empty folder stays empty and does not turn into a lone separator.
TEST_F(SettingsPaths, OneFolderBySectionFlagWithItsSeparator) {
    // A third folder, different from those in the rows, so a result taken from the base folder
    // would be noticed.
    copy_text(base_work_folder, native("C:\\base\\").c_str());
    struct row {
        bool specify;
        const char *own, *default_folder, *used;
    } rows[] = {
        {true, "C:\\own\\", "C:\\default\\", "C:\\own\\"},
        {false, "C:\\own\\", "C:\\default\\", "C:\\default\\"},
        // a folder without its final separator is that folder, not its parent
        {true, "C:\\work\\outs", "C:\\default\\", "C:\\work\\outs\\"},
        {false, "C:\\own\\", "C:\\work\\outs", "C:\\work\\outs\\"},
        {true, "", "C:\\default\\", ""},
        // on win32 the second byte of ソ is the backslash: still no final separator
        {true, "C:\\work\\ソ", "C:\\default\\", "C:\\work\\ソ\\"},
        // '/' ends a folder on both targets
        {true, "C:/own/", "C:\\default\\", "C:/own/"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.own) + " " + r.default_folder);
        section_settings_record section;
        section.specify_work_folder = r.specify;
        copy_text(section.work_folder, native(r.own).c_str());
        copy_text(default_work_folder, native(r.default_folder).c_str());
        EXPECT_EQ(section_folder(section), native(r.used));
    }
}

// The record's movie file is used when its flag is set and the text is not empty. In the other
// cases the name is that of kept frame 0 with .mov, in the folder section_folder gives. A ticked
// flag with an empty name therefore still yields a usable path.
TEST_F(SettingsPaths, SectionMovieFileIsTheRecordsOrNamedAfterKeptFrameZero) {
    init_work_paths(native("C:\\base\\").c_str());
    // Must follow init_work_paths, which also sets the default folder and would overwrite this
    // one.
    copy_text(default_work_folder, native("C:\\default\\").c_str());
    struct row {
        bool specify_folder, specify_movie;
        const char *movie_file, *movie;
    } rows[] = {
        {false, false, "C:\\m\\clip.mov", "C:\\default\\QUENBRIXEL_3_0000.mov"},
        {true, false, "C:\\m\\clip.mov", "C:\\own\\QUENBRIXEL_3_0000.mov"},
        {true, true, "C:\\m\\clip.mov", "C:\\m\\clip.mov"},
        {false, true, "", "C:\\default\\QUENBRIXEL_3_0000.mov"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.movie);
        section_settings_record section;
        section.specify_work_folder = r.specify_folder;
        section.specify_movie_file = r.specify_movie;
        // No final separator on purpose: the expected path has it, so it must be added on the way.
        copy_text(section.work_folder, native("C:\\own").c_str());
        copy_text(section.movie_file, native(r.movie_file).c_str());
        EXPECT_EQ(section_movie_file(section, 3), native(r.movie));
    }
}

TEST_F(SettingsPaths, HeaderPathsForEverySectionAndFrame) {
    init_work_paths(native("C:\\tmp\\").c_str());
    const std::string folder = native("D:\\out\\");
    // %04d gives a minimum width, not a maximum: 7 becomes 0007, while 12345 keeps its five digits
    // and makes the path one character longer.
    struct frame_case {
        int frame;
        const char* digits;
    } frames[] = {{0, "0000"}, {7, "0007"}, {12, "0012"}, {10000, "10000"}, {12345, "12345"}};
    for (int s = 0; s < section_count; ++s)
        for (const frame_case& f : frames) {
            const std::string n = std::to_string(s);
            EXPECT_EQ(header_path(folder.c_str(), kept_name_pattern[s], f.frame),
                      folder + "QUENBRIXEL_" + n + "_" + f.digits + ".txt");
            EXPECT_EQ(header_path(folder.c_str(), effected_name_pattern[s], f.frame),
                      folder + "QUENBRIXEL_Eff" + n + "_" + f.digits + ".txt");
            // The two steps through a joined pattern must give the same path as header_path does
            // directly, for each section and frame tried.
            char joined[path_size];
            join_pattern(joined, folder.c_str(), effected_name_pattern[s]);
            EXPECT_EQ(header_path_from_pattern(joined, f.frame), folder + "QUENBRIXEL_Eff" + n + "_" + f.digits + ".txt");
        }
}

TEST_F(SettingsPaths, PercentInTheFolderIsCopied) {
    // The folder even holds a %04d of its own. The joined pattern is a single text, so expansion
    // has to be limited to the name after the last separator, or the frame number would land in
    // the folder.
    const std::string folder = native("C:\\100%n%s%d%04d\\");
    EXPECT_EQ(header_path(folder.c_str(), "QUENBRIXEL_2_%04d.txt", 3), folder + "QUENBRIXEL_2_0003.txt");
    char joined[path_size];
    join_pattern(joined, folder.c_str(), "QUENBRIXEL_2_%04d.txt");
    EXPECT_EQ(std::string(joined), folder + "QUENBRIXEL_2_%04d.txt");
    EXPECT_EQ(header_path_from_pattern(joined, 3), folder + "QUENBRIXEL_2_0003.txt");
    // only the first conversion of the name is expanded; '%%' is a percent sign
    EXPECT_EQ(header_path("", "a%%_%04d_%s_%n.txt", 9), "a%_0009_%s_%n.txt");
    EXPECT_EQ(header_path_from_pattern("plain_%04d.txt", 42), "plain_0042.txt");
    // Null for folder and pattern gives an empty path.
    EXPECT_EQ(header_path(nullptr, nullptr, 1), "");
}

// A path that does not fit is refused, not cut: cut, it names another file (the folder's
// parent, or a name without its frame number that every frame would overwrite).
TEST_F(SettingsPaths, LongPathsAreRefused) {
    const std::string folder = native("C:\\%n%s\\") + std::string(300, 'p') + native("\\");
    EXPECT_EQ(header_path(folder.c_str(), "QUENBRIXEL_0_%04d.txt", 1), "");
    EXPECT_EQ(header_path_from_pattern((folder + "QUENBRIXEL_0_%04d.txt").c_str(), 1), "");

    // The 8 bytes beyond path_size are filled with X, so a write past the limit shows up in the
    // check of joined[path_size].
    char joined[path_size + 8];
    std::memset(joined, 'X', sizeof joined);
    join_pattern(joined, folder.c_str(), "QUENBRIXEL_0_%04d.txt");
    EXPECT_EQ(std::string(joined), "");
    EXPECT_EQ(joined[path_size], 'X'); // nothing written past the 260 bytes

    // 250 + 21 characters: the conversion would be cut off.
    const std::string folder250 = native("C:\\") + std::string(246, 'q') + native("\\");
    join_pattern(joined, folder250.c_str(), "QUENBRIXEL_0_%04d.txt");
    EXPECT_EQ(std::string(joined), "");
    // Exactly 259 characters still fit.
    const std::string folder238 = native("C:\\") + std::string(234, 'r') + native("\\");
    join_pattern(joined, folder238.c_str(), "QUENBRIXEL_0_%04d.txt");
    EXPECT_EQ(std::string(joined), folder238 + "QUENBRIXEL_0_%04d.txt");
    // Five digits replace the four characters of %04d, so the path would have 260 characters and
    // is refused. With frame 7 the length stays at 259.
    EXPECT_EQ(header_path_from_pattern(joined, 12345), "");
    EXPECT_EQ(header_path_from_pattern(joined, 7), folder238 + "QUENBRIXEL_0_0007.txt");
}

// The stem is the header without .txt in any letter case, and each companion adds its own ending
// to it. Other extensions stay in the stem, and a name that is nothing but .txt is kept whole.
TEST_F(SettingsPaths, CompanionNames) {
    // The header is cut to 255 characters before its extension is looked at. With 251 letters .txt
    // just fits and is removed; with 252 the cut leaves .tx, which is no longer the extension and
    // stays.
    struct row {
        std::string header, stem;
    } rows[] = {
        {native("D:\\out\\QUENBRIXEL_0_0012.txt"), native("D:\\out\\QUENBRIXEL_0_0012")},
        {native("D:\\out\\QUENBRIXEL_Eff0_0012.txt"), native("D:\\out\\QUENBRIXEL_Eff0_0012")},
        {"QUENBRIXEL_3_0000.txt", "QUENBRIXEL_3_0000"},
        {"name.TXT", "name"},
        {"name.TxT", "name"},
        {"name.dat", "name.dat"},
        {".txt", ".txt"},
        {"a.txt", "a"},
        {"txt", "txt"},
        {"", ""},
        {std::string(300, 'h') + ".txt", std::string(255, 'h')},
        {std::string(251, 'h') + ".txt", std::string(251, 'h')},
        {std::string(252, 'h') + ".txt", std::string(252, 'h') + ".tx"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.header);
        companion_paths c = companion_names(r.header.c_str());
        EXPECT_EQ(c.z_file, r.stem + ".z");
        EXPECT_EQ(c.image_file, r.stem + ".i");
        EXPECT_EQ(c.bitmap_file, r.stem + "_c.bmp");
        EXPECT_EQ(c.real_color_file, r.stem + ".r");
        EXPECT_EQ(c.camera_file, r.stem + ".shdcmr");
    }
    // Null is treated like an empty header, which leaves just the ending.
    EXPECT_EQ(companion_names(nullptr).z_file, ".z");
}

// The extension rule is the one of companion_names: .txt goes in any letter case, another
// extension stays and .mov follows it.
TEST_F(SettingsPaths, MoviePathReplacesTheTextExtension) {
    EXPECT_EQ(movie_path_for(native("D:\\out\\QUENBRIXEL_0_0000.txt").c_str()), native("D:\\out\\QUENBRIXEL_0_0000.mov"));
    EXPECT_EQ(movie_path_for("clip.TXT"), "clip.mov");
    EXPECT_EQ(movie_path_for("clip.dat"), "clip.dat.mov");
    EXPECT_EQ(movie_path_for(".txt"), ".txt.mov");
    EXPECT_EQ(movie_path_for(nullptr), ".mov");
}

TEST_F(SettingsPaths, MovieButtonCaptionAndHelp) {
    settings_test::fake_services services;
    settings_test::fake_host host;
    file_button_class button(&services, 12, &host, 2);
    const std::string path = native("C:\\out\\clip.mov");
    // The caption is the name after the last separator and the help is the full path. Unlike
    // refresh_folder_button, this one also refreshes the control.
    refresh_movie_button(&host, &button, path.c_str());
    EXPECT_EQ(services.label[12], "clip.mov");
    EXPECT_EQ(services.help[12], "FULL PATH " + path + "  ");
    EXPECT_EQ(services.refreshed[12], 1);
    refresh_movie_button(&host, &button, native("C:\\ソフト\\表.mov").c_str());
    EXPECT_EQ(services.label[12], "表.mov");

    // The language comes from the host passed in, not from english_texts as with the folder
    // buttons.
    host.japanese = true;
    refresh_movie_button(&host, &button, "clip%s%n.mov");
    EXPECT_EQ(services.label[12], "clip%s%n.mov");
    EXPECT_EQ(services.help[12], "保存ファイルフルパス名 clip%s%n.mov  ");
    // Whatever references the calls took on the host must have been given back.
    EXPECT_EQ(host.references(), 0);
}

} // namespace

namespace {

// The host's picker on a target without system dialogs.
class fake_picker : public file_picker_interface {
public:
    bool pick_folder(const char*, char*, int) override { return false; }
    // Records what the dialog would have shown, before deciding the result. A null answer plays
    // the user's cancel: it returns false and leaves path alone.
    bool pick_save_file(const char* t, const char* initial_path, char* path, int capacity) override {
        title = t;
        initial = initial_path;
        if (!answer) return false;
        copy_text(path, static_cast<size_t>(capacity), answer);
        return true;
    }
    std::string title, initial;
    // Not owned, so the text must live until the choice has been made.
    const char* answer = nullptr;
};

// Drives choose_movie_file through a picker that answers from the test. The function receives just
// the path, so the picker reaches it by way of host_app and the window handle, and both must be
// set first. Where the separator is not '/', SetUp skips the test.
class SettingsMovieFile : public SettingsPaths {
protected:
    void SetUp() override {
        if (platform::path_separator != '/') GTEST_SKIP() << "the system save dialog cannot be driven here";
        host.window_handle = static_cast<file_picker_interface*>(&picker);
        host_app = &host;
        copy_text(base_work_folder, "/app/TOLVEXTemp/");
    }
    settings_test::fake_host host;
    fake_picker picker;
};

// The suggested name is written into the caller's buffer before the picker opens. No answer is
// set, so the picker cancels, and the suggestion stays in the path.
TEST_F(SettingsMovieFile, EmptyPathBecomesUntitledInTheBaseFolder) {
    char path[path_size] = {};
    choose_movie_file(path);
    EXPECT_STREQ(path, "/app/TOLVEXTemp/untitled");
    EXPECT_EQ(picker.initial, "/app/TOLVEXTemp/untitled");
    EXPECT_EQ(picker.title, "保存先および保存するムービーファイル名を指定・入力してください");
}

TEST_F(SettingsMovieFile, ConfirmedChoiceReplacesThePath) {
    char path[path_size] = "/out/%s%n/clip.mov";
    picker.answer = "/elsewhere/new.mov";
    choose_movie_file(path);
    EXPECT_EQ(picker.initial, "/out/%s%n/clip.mov");
    EXPECT_STREQ(path, "/elsewhere/new.mov");

    // A name without a folder is offered as it is; the base folder is added only to an empty path.
    // The cancel keeps the name.
    char bare[path_size] = "clip.mov";
    picker.answer = nullptr;
    choose_movie_file(bare);
    EXPECT_EQ(picker.initial, "clip.mov");
    EXPECT_STREQ(bare, "clip.mov");
}

TEST_F(SettingsMovieFile, UnusableChoiceKeepsThePath) {
    char path[path_size] = "/out/clip.mov";
    // 1 + 300 + 6 = 307 characters do not fit into path_size. The old path has to survive whole,
    // as a cut one would name a different file.
    const std::string too_long = "/" + std::string(300, 'd') + "/x.mov";
    picker.answer = too_long.c_str();
    choose_movie_file(path);
    EXPECT_STREQ(path, "/out/clip.mov");
}

} // namespace
