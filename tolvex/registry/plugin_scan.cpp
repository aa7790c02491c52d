// The plug-in folder scan: finds library files, asks each through its entry points what it
// implements, keeps the unload list file and writes the inventory file.
#include "registry/plugin_scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fault_guard.h"
#include "platform/file_handle.h"
#include "platform/library_handle.h"
#include "platform/platform.h"
#include "core/texts.h"
#include "registry/loaded_plugin.h"
#include "registry/unload_list.h"
#include "sdk/plugin.h"

namespace tolvex {

// The order matters: the first three rows are the ones skipped_by_name refuses on its own, without
// asking the unload list. Each of the built_in_unload_count slots needs a name, since a slot left
// out would be a null pointer that load_unload_list appends to a string.
const char* const built_in_unload_names[built_in_unload_count] = {
    "TOLVEX.dll",          "OrlanTools.dll",      "OrlanCommon.dll",     "OrlanExport.dll",
    "OrlanRender.dll",     "HostBridge.dll",      "PythonBridge.dll",    "ScriptHost.dll",
    "NetRenderClient.dll", "NetRenderServer.dll", "LicenseManager.dll",  "UpdateChecker.dll",
    "MovieCodecHelper.dll", "QuickTimeBridge.dll", "Direct3DPreview.dll", "OpenGLPreview.dll",
    "ShaderCompiler.dll",  "FontRenderer.dll",    "ImageLibrary.dll",    "TextureBaker.dll",
};

namespace {

constexpr char sep = platform::path_separator;
// Includes the final zero, so a path may have 267 characters. It must match the 268 that the
// header promises to callers, because host_folders cannot see how large their buffers are.
constexpr int folder_text_size = 268;
// The plug-ins folder itself uses one level, so files are found down to nine folders below it.
constexpr int walk_depth = 10;
constexpr int entry_text_limit = static_cast<int>(sizeof(text_entry::text)) - 1; // 299
// An interface with more implementations than this is taken as a broken answer.
constexpr int max_implementations = 1000;

// An empty string means that no override is set. Being a static inside the function, it is
// constructed at the first call and does not depend on the start-up order of other files.
std::string& host_folder_override() {
    static std::string folder;
    return folder;
}

// The length test keeps name + n - 4 inside the string. Case does not matter: "Blur.DLL" passes,
// "dll" does not.
bool ends_in_dll(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && same_file_name(name + n - 4, ".dll") == 0;
}

// The result points into path, so it is valid only as long as path is.
const char* file_name_of(const char* path) {
    const char* last = platform::last_separator(path);
    return last ? last + 1 : path;
}

void print(host_interface* host, const std::string& text) { host->message(text.c_str()); }

// The heading lines begin with "#", so read_unload_words skips them, and load_unload_list then
// finds each built-in name when it reads the new file back.
void write_new_unload_file(const std::string& path) {
    std::string text = "# Orlan Plugins Unload File List\r\n"
                       "# 相性の悪いまたは全く関係の無いプラグインのファイル名を以下に列挙してください。\r\n"
                       "# シャープ(#)で始まる行は読み飛ばされます。\r\n";
    for (const char* name : built_in_unload_names) {
        text += name;
        text += "\r\n";
    }
    platform::replace_file_contents(path, text);
}

// Fills unload_list with the words of the file, then makes sure that the built-in names are in it
// too. A missing file is first written and reopened; if that also fails, the built-in names still
// go into the list in memory and nothing is written.
void load_unload_list(const char* app_folder, pb_Obj& unload_list) {
    const std::string path = std::string(app_folder) + unload_list_file_name;
    platform::file_handle file(path.c_str(), "rb");
    if (!file) {
        write_new_unload_file(path);
        file = platform::file_handle(path.c_str(), "rb");
    }
    // The built-in names are kept out also when the file cannot be read or cannot take them back.
    const bool read = static_cast<bool>(file);
    std::string text;
    const bool line_ended = !read || read_unload_words(file.get(), unload_list, &text);
    // Closed before the same path is replaced below.
    file.reset();
    std::string added;
    bool need_line_end = !line_ended;
    for (const char* name : built_in_unload_names) {
        // find_text ignores letter case, so a name the user wrote as "tolvex.DLL" counts as
        // present and is not added twice.
        if (unload_list.find_text(name) >= 0) continue;
        unload_list.add_entry(0, name);
        // A last line without its line end would otherwise run into the name.
        if (need_line_end) added += "\r\n";
        // Only the first added name needs the extra line end: a file ending in "Foo.dll" gets
        // "\r\nTOLVEX.dll\r\n" and then one plain line per further name.
        need_line_end = false;
        added += name;
        added += "\r\n";
    }
    // The names are added by putting a whole new list in the old one's place.
    if (read && !added.empty()) platform::replace_file_contents(path, text + added);
}

// Expects a name without its folder, so one unload entry covers files of that name in each
// subfolder.
bool skipped_by_name(const char* name, const pb_Obj& unload_list) {
    if (!ends_in_dll(name)) return true;
    if (unload_list.find_text(name) >= 0) return true;
    // load_unload_list adds these names as well; the check here still holds when add_entry could
    // not take them.
    for (int row = 0; row < 3; ++row)
        if (same_file_name(name, built_in_unload_names[row]) == 0) return true;
    return false;
}

// A null member means that the library does not export that function. Only a missing
// get_interface_version makes run give up on the whole file; the ask_ methods deal with the
// others. The pointers are usable only while the library stays loaded.
struct entry_points {
    get_name_fn get_name = nullptr;
    has_interface_fn has_interface = nullptr;
    get_interface_version_fn get_interface_version = nullptr;
    get_id_fn get_id = nullptr;
    is_resident_fn is_resident = nullptr;
    get_text_encoding_fn get_text_encoding = nullptr;
};

// Nothing checks the signature: T must be the type the plug-in really exports under this name.
template <class T>
T look_up(platform::module_handle module, const char* name) {
    return reinterpret_cast<T>(GET_Extern_Function(module, name));
}

// Questions one library file; every call into the plug-in runs under a guard of its own.
class file_questioning {
public:
    // path is kept as a pointer and not copied, so it must outlive this object. plugin_scan passes
    // a text held by its files list, which no longer grows at that point.
    file_questioning(pb_ID& ids, pb_Obj& bad, host_interface* host, bool verbose, int file_index, int32_t file_data,
                     const char* path)
        : ids(ids), bad(bad), host(host), verbose(verbose), file_index(file_index), file_data(file_data),
          path(path) {}

    // Tells how far the questioning came when a fault ends run: the hundreds give the step, the
    // rest the interface or implementation, so get_id for implementation 2 sets 502. It is
    // volatile so that each value is really stored before the next call and can be read after the
    // fault.
    volatile int trap = 0;

    // Goes from loading to the entry points, then the version, then the interfaces, and stops at
    // the first of these steps that fails. Interfaces are asked only after the version matched
    // exactly, since their calls rely on both sides agreeing on the layout.
    void run() {
        trap = 0;
        if (!library.load(path)) return; // not loadable: skipped, not bad
        const platform::module_handle module = library.get();
        entry_points e;
        e.get_name = look_up<get_name_fn>(module, "get_name");
        e.has_interface = look_up<has_interface_fn>(module, "has_interface");
        e.get_interface_version = look_up<get_interface_version_fn>(module, "get_interface_version");
        e.get_id = look_up<get_id_fn>(module, "get_id");
        e.is_resident = look_up<is_resident_fn>(module, "is_resident");
        e.get_text_encoding = look_up<get_text_encoding_fn>(module, "get_text_encoding");
        if (!e.get_interface_version) {
            print(host, format_text("きちんとロードされていない %ld , %s ", static_cast<long>(file_data), path));
            mark_bad();
            return;
        }
        trap = 100;
        int version = 0;
        // A fault here does not end run: version stays 0 and the comparison below decides.
        if (!platform::guarded([&] { version = e.get_interface_version(nullptr); })) {
            print(host, "error load Ext_get_interface_version");
            version = 0;
        }
        if (version != host_interface_version) {
            print(host, format_text("interface_versionが違う %ld , %s ", static_cast<long>(file_data), path));
            mark_bad();
            return;
        }
        // Records of one file are therefore appended by interface first and by implementation
        // index second.
        for (int k = 0; k < known_interface_count; ++k) ask_interface(e, k);
    }

    // Adds an entry at each call, so a file with two implementations that give no id is listed
    // twice.
    void mark_bad() { bad.add_entry(file_data, path); }

    // One box for the faults of the library's calls, with what keeps it from being loaded.
    void show_faults() const {
        // Faults in the other entry points do not lead to a box.
        if (has_interface_faults.empty() && get_id_faults.empty()) return;
        const bool ja = japanese_texts();
        std::string text = format_text(tr(ja, "The plug-in %s faulted at start-up:\n", "プラグイン %s の起動時に異常が発生しました。\n"), path);
        if (!has_interface_faults.empty()) text += "  get has_interface error: " + has_interface_faults + "\n";
        if (!get_id_faults.empty()) text += "  get get_id error: " + get_id_faults + "\n";
        text += format_text(tr(ja, "Adding \"%s\" to \"%s\" in Host Application Folder stops it from being loaded.",
                               "\"%s\" をホストアプリケーションフォルダの \"%s\" に加えると、このプラグインは読み込まれなくなります。"),
                            file_name_of(path), unload_list_file_name);
        host->show_message_box(text.c_str(), false);
    }

private:
    // An empty string means no fault, which show_faults relies on; further faults are joined as
    // "a, b".
    static void add_fault(std::string& faults, const std::string& what) {
        if (!faults.empty()) faults += ", ";
        faults += what;
    }

    void ask_interface(const entry_points& e, int k) {
        const interface_id& iid = known_interface(k);
        trap = 300 + k;
        int n = 0;
        if (e.has_interface) {
            // The answer is the number of implementations. A fault counts as none, and the
            // remaining interfaces are still asked.
            if (!platform::guarded([&] { n = e.has_interface(&iid, host); })) {
                n = 0;
                add_fault(has_interface_faults, known_interface_name(k));
            }
        } else {
            print(host, "error load Ext_has_interface");
        }
        if (n <= 0) return;
        // The answer is cut and not refused: 5000 still has implementations 0 to 999 asked.
        if (n > max_implementations) n = max_implementations;
        trap = 400;
        char iid_name[32];
        interface_name(iid, iid_name);
        for (int j = 0; j < n; ++j) ask_implementation(e, iid, iid_name, j);
    }

    // Collects the answers about implementation j and appends one record. An id of 0 marks the
    // file bad and drops this implementation only; the records of its others stay in ids.
    void ask_implementation(const entry_points& e, const interface_id& iid, const char* iid_name, int j) {
        trap = 500 + j;
        const int id = ask_id(e, iid, j);
        trap = 600 + j;
        int encoding = 0;
        const bool encoding_answered = ask_text_encoding(e, encoding);
        trap = 700 + j;
        // Starts empty, so a missing get_name or a null answer gives a record with an empty name,
        // not a rejected one.
        char name[256] = {};
        // An encoding of 0 means UTF-8. As the variable also starts at 0, encoding_answered is
        // needed to tell that answer from no answer at all.
        ask_name(e, iid, j, encoding_answered && encoding == 0, name);
        trap = 800 + j;
        if (id == 0) {
            print(host, format_text("plugin_idを返さない %ld , %s ", static_cast<long>(file_data), path));
            mark_bad();
            return;
        }
        const bool resident = ask_resident(e, iid, j);
        ids.append(iid, j, id, file_index, name, file_data, path, resident ? 1 : 0);
        if (verbose)
            print(host, format_text("%s %d 0x%x %s \"%s\" \"%s\"", iid_name, j, static_cast<unsigned>(id),
                                    resident ? "resident" : "no resid", name, path));
    }

    // A missing entry point, a fault and a real answer of 0 all come back as 0, which the caller
    // rejects. Only the fault is noted for show_faults.
    int ask_id(const entry_points& e, const interface_id& iid, int j) {
        int id = 0;
        if (!e.get_id) {
            print(host, "error load Ext_get_id");
            return 0;
        }
        if (!platform::guarded([&] { id = e.get_id(&iid, j, nullptr); })) {
            id = 0;
            char iid_name[32];
            interface_name(iid, iid_name);
            add_fault(get_id_faults, format_text("%s %d", iid_name, j));
        }
        return id;
    }

    // true when the plug-in tells its texts' encoding.
    bool ask_text_encoding(const entry_points& e, int& encoding) {
        if (!e.get_text_encoding) return false;
        int value = 0;
        if (!platform::guarded([&] { value = e.get_text_encoding(host, nullptr); })) return false;
        encoding = value;
        return true;
    }

    // The implementation's name into name (256 bytes), converted from UTF-8 on a Japanese host
    // when the plug-in says its texts are UTF-8.
    void ask_name(const entry_points& e, const interface_id& iid, int j, bool utf8, char* name) {
        constexpr int size = 256;
        if (!e.get_name) {
            print(host, "error load Ext_get_name");
            return;
        }
        // On a host that is not in Japanese mode the bytes are copied unconverted, whatever the
        // encoding.
        const bool convert = utf8 && host->is_japanese_mode();
        // The text belongs to the plug-in and reading it can fault as well, so copying and
        // converting stay inside the guard. After a fault the name may be half written and is
        // emptied.
        if (!platform::guarded([&] {
                const char* p = e.get_name(&iid, j, host, nullptr);
                if (!p) return;
                if (convert)
                    platform::utf8_to_oem_text(p, name, size);
                else
                    copy_text(name, size, p);
            }))
            name[0] = '\0';
        name[size - 1] = '\0';
    }

    bool ask_resident(const entry_points& e, const interface_id& iid, int j) {
        if (!e.is_resident) return false;
        trap = 900 + j;
        bool answer = false;
        // Only the low byte of the answer counts: 0x101 is resident, 0x100 is not.
        if (!platform::guarded([&] { answer = (static_cast<uint32_t>(e.is_resident(&iid, j, nullptr)) & 0xff) != 0; }))
            return false;
        return answer;
    }

    pb_ID& ids;
    pb_Obj& bad;
    host_interface* host;
    bool verbose;
    platform::library_handle library; // let go after the questions, outside their guard
    std::string has_interface_faults; // names of the interfaces whose has_interface faulted
    std::string get_id_faults;        // interface name and index of each get_id that faulted
    int file_index;
    int32_t file_data;
    const char* path;
};

// Writes one tab-separated line per record in the present order of ids, so any sorting must come
// first. With no records the file is replaced by an empty text.
void write_inventory_file(const char* inventory_path, const pb_ID& ids) {
    std::string text;
    for (uint32_t i = 0; i < ids.get_count(); ++i) {
        const id_record* r = ids.record_at(i);
        char iid_name[32];
        interface_name(r->iid, iid_name);
        text += format_text("%s\t%d\t0x%x\t%d\t%s\t%d\t%s\r\n", iid_name, r->index,
                            static_cast<unsigned>(r->plugin_id), r->resident ? 1 : 0, r->name, r->file_data,
                            r->file_path);
    }
    platform::replace_file_contents(inventory_path, text);
}

} // namespace

// Null is turned into the empty string, which host_folders takes as no override.
void set_host_folder_override(const char* app_folder) { host_folder_override() = app_folder ? app_folder : ""; }

bool host_folders(char* app_folder, char* plugins_folder, char* inventory_path) {
    if (!app_folder || !plugins_folder || !inventory_path) return false;
    // Emptied before anything can fail, so a later false leaves three empty strings.
    app_folder[0] = plugins_folder[0] = inventory_path[0] = '\0';
    char folder[path_size + 2] = {};
    if (!host_folder_override().empty())
        copy_text(folder, host_folder_override().c_str());
    else if (!platform::host_app_folder(folder, path_size + 1))
        return false;
    const size_t n = std::strlen(folder);
    // Three characters is the length of a drive root such as "C:\". The final separator is
    // required because the names below are appended directly.
    if (n < 3 || n > static_cast<size_t>(path_size) || !platform::ends_in_separator(folder)) return false;
    const std::string plugins = std::string(folder) + "plugins";
    const std::string inventory = std::string(folder) + inventory_file_name;
    // Each must fit whole: a cut path would name another file.
    if (plugins.size() >= static_cast<size_t>(folder_text_size) || inventory.size() >= static_cast<size_t>(folder_text_size))
        return false;
    // Needs no length check of its own, being shorter than both checked paths. The inventory name
    // has 20 characters, so no folder longer than 247 gets here.
    copy_text(app_folder, folder_text_size, folder);
    copy_text(plugins_folder, folder_text_size, plugins.c_str());
    copy_text(inventory_path, folder_text_size, inventory.c_str());
    return true;
}

// Adds the library files of folder and its subfolders to list, in the order the entries are met.
// depth falls by one per level and ends the recursion, also where a link leads back to a parent
// folder.
void plugin_folder_walk(const char* folder, pb_Obj& list, int depth) {
    if (!folder || depth <= 0) return;
    std::string base(folder);
    if (!base.empty() && !platform::ends_in_separator(base.c_str())) base += sep;
    platform::for_each_entry(folder, [&](const char* name, bool is_folder) {
        const std::string full = base + name;
        if (is_folder) {
            plugin_folder_walk(full.c_str(), list, depth - 1);
        } else if (ends_in_dll(name) && full.size() <= static_cast<size_t>(entry_text_limit)) {
            list.add_entry(0, full.c_str()); // a longer path is not kept cut: it would name another file
        }
    });
}

// Results are appended to PlugInID and bad_list, which are not cleared first. Without a host or
// usable folders both stay as they were.
void plugin_scan(pb_ID& PlugInID, pb_Obj& bad_list, bool verbose, bool write_inventory, int sort_order) {
    host_interface* host = PlugInID.host_app;
    if (!host) return;
    pb_Obj files(host);
    pb_Obj unload_list(host);
    char app_folder[folder_text_size], plugins_folder[folder_text_size], inventory_path[folder_text_size];
    if (!host_folders(app_folder, plugins_folder, inventory_path)) return;

    // The list is completed before any library is loaded, so path pointers into it stay valid
    // through the loop.
    plugin_folder_walk(plugins_folder, files, walk_depth);
    load_unload_list(app_folder, unload_list);

    for (uint32_t f = 0; f < files.get_count(); ++f) {
        const char* path = files.get_text(f);
        // 0 for the files found by the walk, which adds each with data 0.
        const int32_t file_data = files.get_data(f);
        if (skipped_by_name(file_name_of(path), unload_list)) continue;
        file_questioning q(PlugInID, bad_list, host, verbose, static_cast<int>(f), file_data, path);
        platform::fault_report report;
        // This outer guard catches what the guards inside run do not cover, such as a fault while
        // the library is loading. Records appended before the fault are kept, though the file is
        // also marked bad.
        if (!platform::guarded([&] { q.run(); }, &report)) {
            print(host, format_text("異常発生 trap=%d , %ld , %s ", static_cast<int>(q.trap), static_cast<long>(file_data),
                                    path));
            q.mark_bad();
        }
        q.show_faults();
    }

    // Comes before the inventory is written, so the file follows the sorted order. With sort_order
    // 0 the records stay in the order they were found.
    if (PlugInID.get_count() > 0 && sort_order != 0) PlugInID.sort(sort_order);

    if (verbose) {
        // Counts the library files found by the walk, including those skipped by name.
        const int file_count = static_cast<int>(files.get_count());
        print(host, format_text("Num of Files =%d , PlugIn = %d , Num of PlugIn ID =%d , bad plugin = %d", file_count,
                                file_count, static_cast<int>(PlugInID.get_count()),
                                static_cast<int>(bad_list.get_count())));
        for (uint32_t b = 0; b < bad_list.get_count(); ++b)
            print(host, format_text(tr(japanese_texts(), "  the information is not gotten from %s", "  %s からは情報取得できませんでした"),
                                    bad_list.get_text(b)));
    }
    if (write_inventory) {
        if (verbose)
            print(host, format_text("This information has been written to \"%s\" in Host Application Folder",
                                    inventory_file_name));
        write_inventory_file(inventory_path, PlugInID);
    }
}

} // namespace tolvex
