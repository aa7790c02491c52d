// The plug-in folder scan over a temporary application folder holding the misbehaving test
// plug-ins next to good ones: the records, the bad list, every message and box, the inventory
// file line by line, the unload list file, and a process that is still alive afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "unit/support/environment.h"
#include "platform/fault_guard.h"
#include "core/texts.h"
#include "registry/plugin_scan.h"
#include "unit/support/plugin_paths.h"
#include "unit/support/test_host.h"

namespace fs = std::filesystem;
using namespace tolvex;
using test_support::test_host;
using test_support::test_plugin;

namespace {

constexpr char S = platform::path_separator;

using test_support::set_env;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> split_crlf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

const std::string unload_header = "# Orlan Plugins Unload File List\r\n"
                                  "# 相性の悪いまたは全く関係の無いプラグインのファイル名を以下に列挙してください。\r\n"
                                  "# シャープ(#)で始まる行は読み飛ばされます。\r\n";

std::string built_in_lines() {
    std::string s;
    for (const char* n : built_in_unload_names) s += std::string(n) + "\r\n";
    return s;
}

// The one box of a library that faulted in the scan's calls: its has_interface faults (interface
// names) and get_id faults (interface name and index), in the library's language.
std::string faults_box(const std::string& path, const std::string& has_interface_faults,
                       const std::string& get_id_faults, bool japanese = false) {
    std::string text = japanese ? "プラグイン " + path + " の起動時に異常が発生しました。\n"
                                : "The plug-in " + path + " faulted at start-up:\n";
    if (!has_interface_faults.empty()) text += "  get has_interface error: " + has_interface_faults + "\n";
    if (!get_id_faults.empty()) text += "  get get_id error: " + get_id_faults + "\n";
    const std::string name = path.substr(path.rfind(S) + 1);
    text += japanese ? "\"" + name +
                           "\" をホストアプリケーションフォルダの \"OrlanPlugin_unload_list.txt\" に加えると、このプラグインは読み込まれなくなります。"
                     : "Adding \"" + name +
                           "\" to \"OrlanPlugin_unload_list.txt\" in Host Application Folder stops it from being loaded.";
    return text;
}

// A temporary host application folder with a plugins folder; the scan is pointed at it.
class ScanPluginScan : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tolvex_scan_" + std::to_string(std::rand()));
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        app = root.string() + S;
        plugins = app + "plugins" + S;
        set_host_folder_override(app.c_str());
    }
    void TearDown() override {
        set_host_folder_override(nullptr);
        english_texts = true;
        set_env("TOLVEX_FAIL_WRITES", nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Copies a test plug-in into the plugins folder (sub: a relative folder, '/'-separated).
    std::string install(const char* plugin, const std::string& as, const std::string& sub = "",
                        const std::string& built_in = "") {
        std::string folder = plugins;
        if (!sub.empty()) folder += test_support::native_path(sub) + S;
        fs::create_directories(folder);
        const std::string to = folder + as;
        const std::string from = built_in.empty() ? test_plugin(plugin)
                                                  : test_support::test_plugin_folder() +
                                                        test_support::native_path(built_in) + S + plugin + ".dll";
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to;
    }
    std::string installed(const char* plugin) { return install(plugin, std::string(plugin) + ".dll"); }

    fs::path root;
    std::string app, plugins;
    test_host host;
};

struct expected_record {
    std::string file;
    const char* iid;
    int index;
    int id;
    int resident;
    std::string name;
};

std::string record_line(const expected_record& r, const std::string& path) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(r.id));
    return std::string(r.iid) + "\t" + std::to_string(r.index) + "\t" + hex + "\t" + std::to_string(r.resident) +
           "\t" + r.name + "\t0\t" + path;
}

TEST_F(ScanPluginScan, surveys_every_plugin_and_survives_the_misbehaving_ones) {
    const char* tops[] = {"tp_good", "tp_no_version", "tp_version24", "tp_version_fault",
                          "tp_no_has_interface", "tp_has_interface_fault", "tp_get_id_fault", "tp_two_effectors",
                          "tp_null_name", "tp_create_throws", "tp_stack_overflow", "tp_apply_faults",
                          "tp_begin_throws", "tp_no_create"};
    std::map<std::string, std::string> path;
    for (const char* t : tops) path[t] = installed(t);
#if defined(_WIN32)
    path["tp_decorated"] = installed("tp_decorated");
#endif
    path["tp_deep9"] = install("tp_deep9", "tp_deep9.dll", "a/b/c/d/e/f/g/h/i", "deep/a/b/c/d/e/f/g/h/i");
    install("tp_deep10", "tp_deep10.dll", "a/b/c/d/e/f/g/h/i/j", "deep/a/b/c/d/e/f/g/h/i/j");
    install("tp_good", "TOLVEX.dll");     // the controller itself: never loaded
    install("tp_good", "orlantools.DLL"); // row 1 of the built-in names, any letter case
    write_file(plugins + "fake.dll", "not a library");
    write_file(plugins + "notes.txt", "not a library either");
    fs::create_directories(plugins + "empty.dll"); // a folder named like a library

    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, true, true, 1);

    // Records, in plug-in id order (sort order 1).
    std::vector<expected_record> expected = {
        {"tp_good", "effector_iid", 0, 0x51000000, 0, "tp_good"},
        {"tp_good", "attribute_iid", 0, 0x51000001, 1, "tp_good attribute"},
        {"tp_has_interface_fault", "attribute_iid", 0, 0x51000501, 1, "tp_has_interface_fault attribute"},
        {"tp_get_id_fault", "attribute_iid", 0, 0x51000601, 1, "tp_get_id_fault attribute"},
        {"tp_two_effectors", "effector_iid", 0, 0x51000700, 0, "tp_two_effectors"},
        {"tp_two_effectors", "attribute_iid", 0, 0x51000701, 1, "tp_two_effectors attribute"},
        {"tp_null_name", "effector_iid", 0, 0x51000800, 0, ""},
        {"tp_null_name", "attribute_iid", 0, 0x51000801, 1, ""},
        {"tp_create_throws", "effector_iid", 0, 0x51000900, 0, "tp_create_throws"},
        {"tp_create_throws", "attribute_iid", 0, 0x51000901, 1, "tp_create_throws attribute"},
        {"tp_stack_overflow", "attribute_iid", 0, 0x51000a01, 1, "tp_stack_overflow attribute"},
        {"tp_apply_faults", "effector_iid", 0, 0x51000b00, 0, "tp_apply_faults"},
        {"tp_apply_faults", "attribute_iid", 0, 0x51000b01, 1, "tp_apply_faults attribute"},
        {"tp_begin_throws", "effector_iid", 0, 0x51000c00, 0, "tp_begin_throws"},
        {"tp_begin_throws", "attribute_iid", 0, 0x51000c01, 1, "tp_begin_throws attribute"},
        {"tp_deep9", "effector_iid", 0, 0x51000d00, 0, "tp_deep9"},
        {"tp_deep9", "attribute_iid", 0, 0x51000d01, 1, "tp_deep9 attribute"},
#if defined(_WIN32)
        {"tp_decorated", "effector_iid", 0, 0x51000f00, 0, "tp_decorated"},
        {"tp_decorated", "attribute_iid", 0, 0x51000f01, 0, "tp_decorated attribute"},
#endif
        {"tp_no_create", "effector_iid", 0, 0x51001000, 0, "tp_no_create"},
        {"tp_no_create", "attribute_iid", 0, 0x51001001, 1, "tp_no_create attribute"},
    };
    ASSERT_EQ(ids.get_count(), expected.size());
    for (uint32_t i = 0; i < ids.get_count(); ++i) {
        const id_record* r = ids.record_at(i);
        const expected_record& e = expected[i];
        char iid[32];
        interface_name(r->iid, iid);
        EXPECT_STREQ(iid, e.iid) << i;
        EXPECT_EQ(r->kind, interface_kind(r->iid));
        EXPECT_EQ(r->index, e.index) << i;
        EXPECT_EQ(r->plugin_id, e.id) << i;
        EXPECT_EQ(r->resident, e.resident) << i;
        EXPECT_EQ(std::string(r->name), e.name) << i;
        EXPECT_EQ(std::string(r->file_path), path[e.file]) << i;
        EXPECT_EQ(r->file_data, 0);
        EXPECT_EQ(r->supports_controller, 0);
    }

    // The bad list: one entry per failure.
    std::multiset<std::string> bad_paths;
    for (uint32_t b = 0; b < bad.get_count(); ++b) {
        bad_paths.insert(bad.get_text(b));
        EXPECT_EQ(bad.get_data(b), 0);
    }
    EXPECT_EQ(bad_paths, (std::multiset<std::string>{path["tp_no_version"], path["tp_version24"],
                                                     path["tp_version_fault"], path["tp_get_id_fault"],
                                                     path["tp_two_effectors"]}));

    // Boxes, in file order; messages as a whole (file order is the file system's).
    std::multiset<std::string> boxes;
    for (const auto& b : host.boxes) {
        EXPECT_FALSE(b.ask);
        boxes.insert(b.text);
    }
    EXPECT_EQ(boxes, (std::multiset<std::string>{faults_box(path["tp_has_interface_fault"], "effector_iid", ""),
                                                 faults_box(path["tp_stack_overflow"], "effector_iid", ""),
                                                 faults_box(path["tp_get_id_fault"], "", "effector_iid 0")}));
    std::multiset<std::string> want = {
        "きちんとロードされていない 0 , " + path["tp_no_version"] + " ",
        "interface_versionが違う 0 , " + path["tp_version24"] + " ",
        "error load Ext_get_interface_version",
        "interface_versionが違う 0 , " + path["tp_version_fault"] + " ",
        "plugin_idを返さない 0 , " + path["tp_get_id_fault"] + " ",
        "plugin_idを返さない 0 , " + path["tp_two_effectors"] + " ",
    };
    for (int k = 0; k < 21; ++k) want.insert("error load Ext_has_interface");
    for (const expected_record& e : expected)
        want.insert(format_text("%s %d 0x%x %s \"%s\" \"%s\"", e.iid, e.index, static_cast<unsigned>(e.id),
                                e.resident ? "resident" : "no resid", e.name.c_str(), path[e.file].c_str()));
    const int file_count = static_cast<int>(std::size(tops)) + 1 /*deep9*/ + 3 /*TOLVEX, orlantools, fake*/
#if defined(_WIN32)
                           + 1
#endif
        ;
    const std::string summary = format_text("Num of Files =%d , PlugIn = %d , Num of PlugIn ID =%d , bad plugin = %d",
                                            file_count, file_count, static_cast<int>(expected.size()), 5);
    want.insert(summary);
    for (const auto& p : bad_paths) want.insert("  the information is not gotten from " + p);
    const std::string written = "This information has been written to \"PlugInIDFileName.txt\" in Host Application Folder";
    want.insert(written);
    EXPECT_EQ(std::multiset<std::string>(host.messages.begin(), host.messages.end()), want);
    // The summary, its bad-list lines and the inventory note close the output, in that order.
    ASSERT_GE(host.messages.size(), 7u);
    const size_t tail = host.messages.size() - 7;
    EXPECT_EQ(host.messages[tail], summary);
    for (size_t b = 0; b < 5; ++b)
        EXPECT_EQ(host.messages[tail + 1 + b], std::string("  the information is not gotten from ") + bad.get_text(b));
    EXPECT_EQ(host.messages.back(), written);

    // The inventory file: one CR LF line per record, in list order.
    std::vector<std::string> lines;
    for (const expected_record& e : expected) lines.push_back(record_line(e, path[e.file]));
    EXPECT_EQ(split_crlf(read_file(app + "PlugInIDFileName.txt")), lines);

    // The unload list file was made with its header and the built-in names.
    EXPECT_EQ(read_file(app + "OrlanPlugin_unload_list.txt"), unload_header + built_in_lines());

    // Still alive: every block of host memory but the two lists' is back, and guards still work.
    EXPECT_EQ(host.live_blocks(), 2u);
    EXPECT_FALSE(platform::guarded([] { throw 1; }));
}

TEST_F(ScanPluginScan, empty_folder_gives_no_records_an_empty_inventory_and_zero_counts) {
    pb_ID ids(&host);
    pb_Obj bad(&host);
    english_texts = false;
    plugin_scan(ids, bad, true, true, 0);
    EXPECT_EQ(ids.get_count(), 0u);
    EXPECT_EQ(bad.get_count(), 0u);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Num of Files =0 , PlugIn = 0 , Num of PlugIn ID =0 , bad plugin = 0",
                                        "This information has been written to \"PlugInIDFileName.txt\" in Host Application Folder"}));
    EXPECT_TRUE(fs::exists(app + "PlugInIDFileName.txt"));
    EXPECT_EQ(read_file(app + "PlugInIDFileName.txt"), "");
    EXPECT_TRUE(host.boxes.empty());
}

// The inventory and the unload list are replaced whole: each temporary is flushed before it is
// renamed over the file, and the folder after.
TEST_F(ScanPluginScan, inventory_and_unload_list_are_flushed_before_they_are_put_in_place) {
    installed("tp_good");
    pb_ID ids(&host);
    pb_Obj bad(&host);
    std::vector<std::string> log;
    platform::log_file_steps(&log);
    plugin_scan(ids, bad, true, true, 0);
    platform::log_file_steps(nullptr);
    for (const char* name : {"PlugInIDFileName.txt", "OrlanPlugin_unload_list.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = app + name;
        int renames = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            const std::string& step = log[i];
            const size_t arrow = step.find(" > ");
            if (step.rfind("rename ", 0) != 0 || arrow == std::string::npos || step.substr(arrow + 3) != path) continue;
            ++renames;
            const std::string temporary = step.substr(7, arrow - 7);
            EXPECT_NE(std::find(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(i), "flush " + temporary),
                      log.begin() + static_cast<std::ptrdiff_t>(i))
                << "renamed unflushed: " << temporary;
            EXPECT_NE(std::find_if(log.begin() + static_cast<std::ptrdiff_t>(i), log.end(),
                                   [](const std::string& s) { return s.rfind("flush-folder ", 0) == 0; }),
                      log.end())
                << "the folder is not flushed after the rename";
        }
        EXPECT_GE(renames, 1);
    }
}

TEST_F(ScanPluginScan, quiet_scan_keeps_scan_order_and_appends_to_the_given_lists) {
    const std::string good = installed("tp_good");
    const std::string two = installed("tp_two_effectors");
    pb_ID ids(&host);
    pb_Obj bad(&host);
    ids.append(window_iid, 0, 0x42000200, 0, "kept", 0, "before.dll", 0);
    bad.add_entry(0, "earlier_bad.dll");
    plugin_scan(ids, bad, false, false, 0);
    // Not verbose: only the failure line of the effector without an id.
    EXPECT_EQ(host.messages, std::vector<std::string>{"plugin_idを返さない 0 , " + two + " "});
    ASSERT_EQ(ids.get_count(), 5u);
    EXPECT_STREQ(ids.record_at(0)->name, "kept");
    // Within one file, interfaces come in query order (attribute before effector) and keep it.
    for (uint32_t i = 1; i < 5; i += 2) {
        EXPECT_EQ(ids.record_at(i)->iid, attribute_iid);
        EXPECT_EQ(ids.record_at(i + 1)->iid, effector_iid);
        EXPECT_EQ(ids.record_at(i)->append_order, static_cast<int>(i));
        EXPECT_EQ(std::string(ids.record_at(i)->file_path), std::string(ids.record_at(i + 1)->file_path));
        EXPECT_EQ(ids.record_at(i)->file_index, ids.record_at(i + 1)->file_index);
    }
    ASSERT_EQ(bad.get_count(), 2u);
    EXPECT_STREQ(bad.get_text(0), "earlier_bad.dll");
    EXPECT_EQ(std::string(bad.get_text(1)), two);
    EXPECT_FALSE(fs::exists(app + "PlugInIDFileName.txt")); // not wanted
}

TEST_F(ScanPluginScan, fault_outside_the_guarded_calls_reports_the_trap_stage) {
    const std::string good = installed("tp_good");
    host.throw_on_message = "effector_iid 0 0x51000000"; // the host fails while the file is processed
    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, true, false, 0);
    // The attribute was recorded, then the effector (stage 900: after is_resident) ended the file.
    ASSERT_EQ(ids.get_count(), 2u);
    EXPECT_EQ(ids.record_at(0)->iid, attribute_iid);
    EXPECT_EQ(ids.record_at(1)->iid, effector_iid);
    ASSERT_GE(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[2], "異常発生 trap=900 , 0 , " + good + " ");
    ASSERT_EQ(bad.get_count(), 1u);
    EXPECT_EQ(std::string(bad.get_text(0)), good);
    EXPECT_EQ(host.messages.back(), "  the information is not gotten from " + good);
}

// Plug-ins as they are written for Windows (built for the win32 target only): one probes memory
// with its own handler, one faults in DllMain, one has its own C++ runtime and throws; afterwards
// a plug-in that starts a thread still gets it running.
TEST_F(ScanPluginScan, plugins_with_their_own_handlers_loader_faults_and_runtimes) {
    if (!fs::exists(test_plugin("tp_probes_memory"))) GTEST_SKIP() << "Windows plug-ins only";
    const std::string probes = installed("tp_probes_memory");
    const std::string dllmain = installed("tp_dllmain_faults");
    const std::string throws = installed("tp_static_throws");
    {
        pb_ID ids(&host);
        pb_Obj bad(&host);
        plugin_scan(ids, bad, false, false, 0);
        std::map<int, std::string> found;
        for (uint32_t i = 0; i < ids.get_count(); ++i) found[ids.record_at(i)->plugin_id] = ids.record_at(i)->file_path;
        // Listed without a box: the probe's access violation stays the plug-in's own.
        EXPECT_EQ(found, (std::map<int, std::string>{{0x51001400, probes}, {0x51001701, throws}}));
        // The throw ends in its runtime's abort: reported, and the scan went on with the attribute.
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, faults_box(throws, "effector_iid", ""));
        // A library whose DllMain faults is not loaded: skipped, not bad.
        EXPECT_EQ(bad.get_count(), 0u);
        EXPECT_TRUE(host.messages.empty());
    }
    for (const std::string& p : {probes, dllmain, throws}) fs::remove(p);
    const std::string thread = installed("tp_starts_thread");
    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, false, false, 0);
    ASSERT_EQ(ids.get_count(), 1u);
    EXPECT_EQ(ids.record_at(0)->plugin_id, 0x51001600);
    EXPECT_EQ(std::string(ids.record_at(0)->file_path), thread);
}

TEST_F(ScanPluginScan, unload_list_file_keeps_names_out_restores_built_ins_and_reads_comments) {
    const std::string good = installed("tp_good");
    const std::string listed = install("tp_good", "Listed.dll");
    const std::string commented = install("tp_two_effectors", "y.dll");
    const std::string long_word(5000, 'w');
    // Hand-edited: built-in names deleted, a comment, two names on one line, a huge word, and no
    // line end on the last line.
    const std::string original = "# my own list\r\n#x y.dll\r\n  listed.dll\tother.dll\r\n" + long_word +
                                 "\r\nTOLVEX.dll\r\nlast.dll";
    write_file(app + "OrlanPlugin_unload_list.txt", original);
    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, false, false, 0);
    std::set<std::string> scanned;
    for (uint32_t i = 0; i < ids.get_count(); ++i) scanned.insert(ids.record_at(i)->file_path);
    EXPECT_EQ(scanned, (std::set<std::string>{good, commented})); // y.dll stays loadable
    // Every missing built-in name comes back, each on a line of its own.
    std::string restored = original + "\r\n";
    for (const char* n : built_in_unload_names)
        if (std::string(n) != "TOLVEX.dll") restored += std::string(n) + "\r\n";
    EXPECT_EQ(read_file(app + "OrlanPlugin_unload_list.txt"), restored);
    // A second scan adds nothing more.
    plugin_scan(ids, bad, false, false, 0);
    EXPECT_EQ(read_file(app + "OrlanPlugin_unload_list.txt"), restored);
}

TEST_F(ScanPluginScan, built_ins_stay_out_with_an_emptied_list_and_without_any_list) {
    install("tp_good", "tolvex.dll");
    install("tp_good", "OrlanCommon.dll");  // row 2: out by name
    install("tp_good", "OrlanExport.dll");  // row 3: only through the list
    install("tp_good", "HostBridge.dll");   // row 5
    install("tp_good", "TextureBaker.dll"); // row 19
    const std::string other = install("tp_good", "Other.dll");
    EXPECT_STREQ(built_in_unload_names[5], "HostBridge.dll");
    write_file(app + "OrlanPlugin_unload_list.txt", "");
    {
        pb_ID ids(&host);
        pb_Obj bad(&host);
        plugin_scan(ids, bad, false, false, 0);
        // The file got the built-in names back before the files were asked.
        ASSERT_EQ(ids.get_count(), 2u);
        EXPECT_EQ(std::string(ids.record_at(0)->file_path), other);
        EXPECT_EQ(std::string(ids.record_at(1)->file_path), other);
        EXPECT_EQ(read_file(app + "OrlanPlugin_unload_list.txt"), built_in_lines());
    }

    // A list that can be neither read nor created (none and no writes, or a folder in its place):
    // every built-in name is still kept out.
    const struct {
        const char* what;
        bool folder;
    } lists[] = {{"no list, writes fail", false}, {"a folder in the list's place", true}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.what);
        fs::remove_all(app + "OrlanPlugin_unload_list.txt");
        if (l.folder) fs::create_directories(app + "OrlanPlugin_unload_list.txt");
        else set_env("TOLVEX_FAIL_WRITES", "OrlanPlugin_unload_list");
        pb_ID ids(&host);
        pb_Obj bad(&host);
        plugin_scan(ids, bad, false, false, 0);
        set_env("TOLVEX_FAIL_WRITES", nullptr);
        EXPECT_EQ(fs::exists(app + "OrlanPlugin_unload_list.txt"), l.folder);
        ASSERT_EQ(ids.get_count(), 2u);
        EXPECT_EQ(std::string(ids.record_at(0)->file_path), other);
        EXPECT_EQ(std::string(ids.record_at(1)->file_path), other);
        EXPECT_TRUE(bad.get_count() == 0 && host.messages.empty() && host.boxes.empty());
    }
}

// A library that faults in 21 of the scan's calls gives one box that lists them all and names
// the unload list; the scan's message lines stay as they are.
TEST_F(ScanPluginScan, faults_of_one_library_come_in_one_box) {
    for (const bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        english_texts = !japanese;
        host.boxes.clear();
        host.messages.clear();
        const std::string faulty = installed("tp_faults_everywhere");
        pb_ID ids(&host);
        pb_Obj bad(&host);
        plugin_scan(ids, bad, false, false, 0);
        std::string others;
        for (int k = 0; k < known_interface_count; ++k) {
            if (known_interface(k) == effector_iid) continue;
            others += std::string(others.empty() ? "" : ", ") + known_interface_name(k);
        }
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_FALSE(host.boxes[0].ask);
        EXPECT_EQ(host.boxes[0].text, faults_box(faulty, others, "effector_iid 0", japanese));
        EXPECT_EQ(host.messages, std::vector<std::string>{"plugin_idを返さない 0 , " + faulty + " "});
        EXPECT_EQ(ids.get_count(), 0u);
        ASSERT_EQ(bad.get_count(), 1u);
    }
}

// Japanese names: on win32 (code page 932) the second byte of 表 and ソ is the backslash. A
// library named with them matches the unload list, one in a folder named with them is found.
TEST_F(ScanPluginScan, japanese_library_and_folder_names_are_split_by_characters) {
    std::error_code ec;
    fs::copy_file(test_plugin("tp_good"), fs::path(plugins) / fs::path(u8"表示.dll"), ec);
    ASSERT_FALSE(ec) << "no file with a Japanese name (win32: Wine without the locale ja_JP.UTF-8)";
    fs::copy_file(test_plugin("tp_good"), fs::path(plugins) / fs::path(u8"ソ.dll"));
    fs::create_directories(fs::path(plugins) / fs::path(u8"ソ"));
    fs::copy_file(test_plugin("tp_no_create"), fs::path(plugins) / fs::path(u8"ソ") / "deep.dll");
    write_file(app + "OrlanPlugin_unload_list.txt", "表示.dll\r\nソ.dll\r\n" + built_in_lines());
    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, false, false, 0);
    std::set<std::string> scanned;
    for (uint32_t i = 0; i < ids.get_count(); ++i) scanned.insert(ids.record_at(i)->file_path);
    EXPECT_EQ(scanned, std::set<std::string>{plugins + "ソ" + S + "deep.dll"});
    EXPECT_EQ(ids.get_count(), 2u);
}

TEST_F(ScanPluginScan, built_ins_stay_out_when_the_unload_list_cannot_be_appended_to) {
    const std::string good = installed("tp_good");
    install("tp_good", "OrlanExport.dll");  // row 3
    install("tp_good", "ImageLibrary.dll"); // row 18
    const std::string files[] = {
        "",                                     // emptied by hand
        "# my own list\r\nother.dll\r\n",       // built-in names deleted
        "OrlanExport.dll\r\n#ImageLibrary.dll", // one name left, the other commented out
    };
    for (const std::string& original : files) {
        SCOPED_TRACE(original);
        write_file(app + "OrlanPlugin_unload_list.txt", original);
        set_env("TOLVEX_FAIL_WRITES", "OrlanPlugin_unload_list");
        pb_ID ids(&host);
        pb_Obj bad(&host);
        plugin_scan(ids, bad, false, false, 0);
        set_env("TOLVEX_FAIL_WRITES", nullptr);
        ASSERT_EQ(ids.get_count(), 2u);
        EXPECT_EQ(std::string(ids.record_at(0)->file_path), good);
        EXPECT_EQ(std::string(ids.record_at(1)->file_path), good);
        EXPECT_EQ(read_file(app + "OrlanPlugin_unload_list.txt"), original);
    }
}

TEST_F(ScanPluginScan, inventory_that_cannot_be_written_is_left_out_silently) {
    installed("tp_good");
    set_env("TOLVEX_FAIL_WRITES", "PlugInIDFileName");
    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, false, true, 0);
    EXPECT_EQ(ids.get_count(), 2u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(fs::exists(app + "PlugInIDFileName.txt"));
}

TEST_F(ScanPluginScan, japanese_bad_list_lines) {
    const std::string v24 = installed("tp_version24");
    english_texts = false;
    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, true, false, 0);
    EXPECT_EQ(host.messages.back(), "  " + v24 + " からは情報取得できませんでした");
}

TEST_F(ScanPluginScan, folder_walk_stops_at_depth_ten_and_never_follows_links) {
    // 120 nested folders, each with a library copy: only the first levels are reached.
    std::string sub;
    for (int level = 0; level < 120 && sub.size() < 200; ++level) {
        sub += (sub.empty() ? "" : "/") + std::string("n");
        install("tp_good", "lib" + std::to_string(level) + ".dll", sub);
    }
#if !defined(_WIN32)
    fs::create_directory_symlink(plugins, plugins + "loop");
    fs::create_directory_symlink(plugins + "n", plugins + "n" + S + "back");
#endif
    pb_Obj files(&host);
    const std::string start = plugins.substr(0, plugins.size() - 1);
    plugin_folder_walk(start.c_str(), files, 10);
    std::set<std::string> found;
    for (uint32_t i = 0; i < files.get_count(); ++i) found.insert(fs::path(files.get_text(i)).filename().string());
    std::set<std::string> want;
    for (int level = 0; level < 9; ++level) want.insert("lib" + std::to_string(level) + ".dll");
    EXPECT_EQ(found, want);
    EXPECT_EQ(files.get_count(), 9u);
    pb_Obj none(&host);
    plugin_folder_walk(start.c_str(), none, 0);
    EXPECT_EQ(none.get_count(), 0u);
}

TEST_F(ScanPluginScan, host_folders_answers_the_three_paths) {
    char a[268], p[268], inv[268];
    ASSERT_TRUE(host_folders(a, p, inv));
    EXPECT_EQ(std::string(a), app);
    EXPECT_EQ(std::string(p), app + "plugins");
    EXPECT_EQ(std::string(inv), app + "PlugInIDFileName.txt");

    set_host_folder_override(nullptr); // the executable's folder
    ASSERT_TRUE(host_folders(a, p, inv));
    char exe_folder[260];
    ASSERT_TRUE(platform::host_app_folder(exe_folder, 259));
    EXPECT_STREQ(a, exe_folder);
    EXPECT_EQ(std::string(p), std::string(exe_folder) + "plugins");

    // A folder whose inventory path would not fit is refused, and the scan then does nothing.
    const std::string long_folder = app + std::string(250, 'L') + S;
    set_host_folder_override(long_folder.c_str());
    EXPECT_FALSE(host_folders(a, p, inv));
    pb_ID ids(&host);
    pb_Obj bad(&host);
    plugin_scan(ids, bad, true, true, 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.live_blocks(), 2u);
}

} // namespace
