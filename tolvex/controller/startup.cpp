// The window's start-up pass: once per process the work folder, the plug-in inventory and the
// effector and attribute popups; on every pass the scene's stored chain and section settings.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controller/attribute_controls.h"
#include "controller/handler_guard.h"
#include "controller/startup.h"
#include "core/window_view.h"
#include "platform/fault_guard.h"
#include "platform/platform.h"
#include "registry/loaded_plugin.h"
#include "registry/plugin_scan.h"
#include "results/staged_result.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// Prepares the window for work: the first pass fills the plug-in lists and popup texts, and the
// scene pass then fits the stored effector chain to those lists, shows the sections' paths and
// clears leftovers from their folders. Lists and popup texts are filled in the same order, with
// "none" as item 0, so an effector at list index n is meant to be popup item n + 1, which is also
// the position stored in a slot. The inventory must therefore come before the chain. Since the
// scene pass writes records, startup puts the scene's modified flag back at the end.
constexpr char own_library_file[] = "TOLVEX.dll";

const char* no_support_suffix(bool ja) { return tr(ja, "(no-support to TOLVEX)", "(TOLVEX未対応)"); }

// Does nothing without a host.
void show_box(const std::string& text) {
    if (host_app) host_app->show_message_box(text.c_str(), false);
}

// Step 1: the base work folder, created when missing; the outcome of a creation is shown.
void prepare_work_folder(bool ja) {
    // Keeps the computed temp folder apart from base_work_folder, which may name another place
    // after init_work_paths. It is the fallback if that place cannot be created.
    char computed[path_size];
    temp_folder_path(computed, sizeof computed);
    init_work_paths(computed);
    // The usual case on later starts: the folder is there and no message appears.
    if (platform::folder_exists(base_work_folder)) return;
    if (!platform::make_folder_path(base_work_folder)) {
        copy_text(base_work_folder, computed);
        if (!platform::folder_exists(base_work_folder)) platform::make_folder_path(base_work_folder);
    }
    // Looks at the folder itself instead of the creation results, so one test covers both the
    // first attempt and the fallback. The message names whichever folder was tried last.
    if (platform::folder_exists(base_work_folder))
        show_box(ja ? format_text("(TOLVEX)ワークフォルダ[%s]を作成", base_work_folder)
                    : format_text("Success to create work folder[%s]", base_work_folder));
    else
        show_box(ja ? format_text("(TOLVEX)ワークフォルダ[%s]の作成に失敗", base_work_folder)
                    : format_text("Faile to create work folder[%s]", base_work_folder));
}

// Loads the library of one plug-in record and asks its get_response_to_TOLVEX. A library that
// cannot be loaded, lacks the export or faults in it does not cooperate.
bool probe_cooperation(const id_record& record, pb_ID& plugin_list) {
    // A list of its own for the probe, so the window's lists are not touched by the loading. The
    // record just appended is the last one, and its index is used for both load and lookup.
    pb_Loaded_PLUGIN probe(host_app);
    probe.append(record.iid, record.plugin_id, record.index, plugin_list);
    if (probe.get_count() == 0) return false; // append adds nothing without a scene
    const uint32_t last = probe.get_count() - 1;
    if (!probe.load(last)) return false;
    auto response = reinterpret_cast<get_response_to_TOLVEX_fn>(probe.get_function(last, "get_response_to_TOLVEX"));
    if (!response) return false;
    // Stays false if the guarded call faults before it returns, which makes such a plug-in count
    // as not cooperating.
    bool answer = false;
    const interface_id* iid = &record.iid;
    const int index = record.index;
    (void)platform::guarded([&] { answer = response(iid, index, nullptr); });
    return answer;
}

// Returns the zero-based list index, or -1 when the id is absent. Callers add 1 to get the popup
// position.
int find_plugin_id(const pb_ID& list, int32_t plugin_id) {
    for (uint32_t n = 0; n < list.get_count(); ++n)
        if (list.record_at(n)->plugin_id == plugin_id) return static_cast<int>(n);
    return -1;
}

// An effector record of the scan: listed, probed, given its suffix and its companions.
void list_effector(window_component& window, const id_record& record, bool ja) {
    const bool cooperates = probe_cooperation(record, window.plugin_list);
    // A duplicate stops here, before the menu text is touched, so it gets no second popup item.
    if (!window.effector_list.add_unique(record)) return;
    // Refers to the record just added to effector_list. It stays usable below because the loop
    // appends only to linked_attribute_list.
    id_record& entry = *window.effector_list.record_at(window.effector_list.get_count() - 1);
    entry.supports_controller = cooperates ? 1 : 0;
    // The suffix goes into the stored name before the menu item is made, so list and popup show
    // the same text.
    if (!cooperates) append_text(entry.name, no_support_suffix(ja));
    add_menu_item(effector_menu_text, sizeof effector_menu_text, entry.name);
    int companions = 0;
    for (uint32_t j = 0; j < window.plugin_list.get_count() && companions < 10; ++j) {
        const id_record& other = *window.plugin_list.record_at(j);
        // Companions are the attribute plug-ins from the same library file, recognised by an equal
        // file_index. At most 10 are recorded, and further ones are neither recorded nor linked.
        if (other.file_index != record.file_index || other.iid != attribute_iid) continue;
        window.linked_attribute_list.add_unique(other);
        entry.companion_iid[companions] = attribute_iid;
        entry.companion_index[companions] = other.index;
        entry.companion_plugin_id[companions] = other.plugin_id;
        ++companions;
    }
}

void list_cooperating_attribute(window_component& window, const id_record& record) {
    // Attributes that do not cooperate are left out here and picked up later by
    // list_other_attributes.
    if (!probe_cooperation(record, window.plugin_list)) return;
    if (window.attribute_list.add_unique(record))
        add_menu_item(attribute_menu_text, sizeof attribute_menu_text, record.name);
}

// Effectors built into the host, listed after the plug-ins' ones.
void list_host_modules(window_component& window, bool ja) {
    const int modules = host_app->count_plugin_modules();
    for (int k = 0; k < modules; ++k) {
        ref_ptr<plugin_module_interface> module(host_app->get_plugin_module(k));
        if (!module) continue;
        module->open();
        const int count = module->count_interfaces(effector_iid);
        for (int j = 0; j < count; ++j) {
            const int plugin_id = module->get_interface_id(effector_iid, j);
            // An effector already listed from a plug-in file, or from an earlier module, keeps its
            // entry; a second one with the same id would never be found by find_plugin_id, which
            // returns the first match.
            if (find_plugin_id(window.effector_list, plugin_id) >= 0) continue;
            char name[256] = {};
            if (!module->get_interface_name(effector_iid, j, name, sizeof name) || !name[0]) continue;
            // The terminator is set by hand so that a name filling the whole buffer still ends
            // inside it; the path below gets the same treatment.
            name[sizeof name - 1] = '\0';
            append_text(name, no_support_suffix(ja));
            char path[300] = {};
            module->get_module_path(path, sizeof path);
            path[sizeof path - 1] = '\0';
            // No plug-in file from the scan stands behind this entry, so its file index is -1 and
            // it gets no companions.
            window.effector_list.append(effector_iid, j, plugin_id, -1, name, 0, path,
                                        module->get_interface_flag(effector_iid, j) ? 1 : 0);
            window.effector_list.record_at(window.effector_list.get_count() - 1)->supports_controller = 0;
            add_menu_item(effector_menu_text, sizeof effector_menu_text, name);
        }
        // The inner loop skips entries with continue and never returns, so each opened module
        // reaches this close.
        module->close();
    }
}

void set_popup(control_base_class* popup, const char* items) {
    if (popup) popup->services->set_popup_items(popup->id, items);
}

void show_popup_item(control_base_class* popup, int item) {
    if (!popup) return;
    popup->services->set_control_value(popup->id, item);
    popup->services->refresh_control(popup->id);
}

// The rendering options' effector chain into the record's slots.
void import_rendering_chain(const pb_ID& effectors, rendering_interface* rendering, effector_selection_record& record) {
    const int count = rendering->count_effectors();
    // Effectors beyond slot_count are ignored, and slots beyond the host's count keep what the
    // record already held.
    for (int e = 0; e < count && e < slot_count; ++e) {
        record.slot_position[e] = 0;
        const int plugin_id = rendering->get_effector_plugin_id(e);
        const int n = plugin_id != 0 ? find_plugin_id(effectors, plugin_id) : -1;
        if (n >= 0) {
            // Index 0 becomes position 1, because position 0 means no effector. An effector the
            // list does not know leaves its slot empty, id included, unlike a stored slot, which
            // keeps its id.
            record.slot_position[e] = n + 1;
            record.slot_plugin_id[e] = plugin_id;
        } else {
            record.slot_plugin_id[e] = 0;
        }
    }
}

// Step 11: the scene's effector chain, its positions renewed from the current effector list, and
// the scene's default work folder (a scene whose record names none works in the base folder).
void load_effector_chain(window_component& window, scene_interface* scene) {
    effector_selection_record record = initial_effector_record(scene);
    const bool stored = read_effector_record(scene, record);
    // Set before the early returns below, so the default folder is right for scenes without a
    // stored record too.
    copy_text(default_work_folder, scene_default_folder(record, stored).c_str());
    if (default_folder_button) refresh_folder_button(default_folder_button);
    ref_ptr<rendering_interface> rendering;
    // On hosts up to this version rendering stays null, and the chain is then taken from the
    // stored record alone.
    if (host_version > 36035) rendering.reset(scene->get_rendering_interface());
    if (!stored) {
        if (!rendering) return;
        // A scene without a record starts with the host's own chain, which is stored at once so
        // that the next pass finds it.
        import_rendering_chain(window.effector_list, rendering.get(), record);
        write_effector_record(scene, record);
        return;
    }
    // A slot's position follows its plug-in id in this process's list; a slot whose plug-in is not
    // installed keeps its id and gets no position, so that no other effector runs in its place.
    int empty_ids = 0;
    for (int slot = slot_count - 1; slot >= 0; --slot) {
        if (record.slot_plugin_id[slot] == 0) {
            ++empty_ids;
            continue;
        }
        const int n = find_plugin_id(window.effector_list, record.slot_plugin_id[slot]);
        // The position is only valid for this process's list. If the plug-in sat at index 3 when
        // the scene was saved and is at index 5 now, the stored 4 becomes 6.
        record.slot_position[slot] = n >= 0 ? n + 1 : 0;
    }
    // A record whose slots are all without an id is treated like a missing one. A single kept id,
    // even of a plug-in that is not installed, prevents the import.
    if (empty_ids == slot_count && rendering) import_rendering_chain(window.effector_list, rendering.get(), record);
    write_effector_record(scene, record);
}

// Step 12: the folder and movie file the section uses in this scene onto its buttons, then its
// help texts.
void load_section(scene_interface* scene, int s) {
    // Caught for each section, so a host error in one is reported while its help texts and the
    // remaining sections are still handled.
    try {
        show_section_paths(section_record(scene, s), s);
    } catch (const host_error& e) {
        report_to_host(e.what());
    }
    if (reload_kept_button(s)) refresh_result_help(reload_kept_button(s));
    if (show_effected_button(s)) refresh_result_help(show_effected_button(s));
}

// What writes interrupted by a crash or a kill left in the sections' work folders.
void clean_work_folders(scene_interface* scene) {
    std::vector<std::string> cleaned;
    for (int s = 0; s < section_count; ++s) {
        try {
            const std::string folder = section_folder(section_record(scene, s));
            // Sections may share a folder, which is then cleaned once. Folders are compared as
            // plain text, so two spellings of one path count as two.
            if (std::find(cleaned.begin(), cleaned.end(), folder) != cleaned.end()) continue;
            // Noted before the cleaning, so a folder whose cleaning fails is not tried again for
            // the next section.
            cleaned.push_back(folder);
            clean_interrupted_results(folder.c_str());
        } catch (const host_error& e) {
            report_to_host(e.what());
        }
    }
}

} // namespace

void add_menu_item(char* menu, size_t size, const char* item) {
    const size_t used = std::strlen(menu);
    // Room is needed for the separator, the item and the terminator; an item that does not fit is
    // left out whole. With "none" in a 16-byte menu, a 10-character item needs 4 + 1 + 10 + 1 = 16
    // and fits, while one of 11 does not.
    if (used + 1 + std::strlen(item) + 1 > size) return;
    append_text(menu, size, "|");
    append_text(menu, size, item);
}

namespace {

// The own effector is item 1 of the effector popup.
void list_own_effector(window_component& window, bool ja) {
    char app_folder[path_size];
    if (!platform::host_app_folder(app_folder, path_size - 1)) app_folder[0] = '\0';
    char own_path[300];
    const char separator[] = {platform::path_separator, '\0'};
    copy_text(own_path, app_folder);
    // Joined without a separator, so app_folder has to bring its own at the end.
    append_text(own_path, "plugins");
    append_text(own_path, separator);
    append_text(own_path, own_library_file);
    const char* own_name = tr(ja, "Save each image(TOLVEX)", "連番ファイル保存(TOLVEX)");
    window.effector_list.append(effector_iid, 0, own_effector_plugin_id, -1, own_name, 0, own_path, 1);
    // The append may have added nothing, so the count is checked before the last record is used.
    if (window.effector_list.get_count() > 0)
        window.effector_list.record_at(window.effector_list.get_count() - 1)->supports_controller = 0;
    add_menu_item(effector_menu_text, sizeof effector_menu_text, own_name);
}

// Every other attribute plug-in follows those that cooperate.
void list_other_attributes(window_component& window) {
    for (uint32_t i = 0; i < window.plugin_list.get_count(); ++i) {
        const id_record& record = *window.plugin_list.record_at(i);
        if (!record.name[0] || record.iid != attribute_iid) continue;
        // add_unique refuses the attributes already listed as cooperating, so they do not appear
        // twice.
        if (window.attribute_list.add_unique(record))
            add_menu_item(attribute_menu_text, sizeof attribute_menu_text, record.name);
    }
}

} // namespace

void first_pass(window_component& window) {
    const bool ja = host_app->is_japanese_mode();
    prepare_work_folder(ja);

    // Fills plugin_list, which everything below reads; the probing and the companion search need
    // it complete.
    plugin_scan(window.plugin_list, window.bad_plugin_list, false, true, 0);

    effector_slot_menu_text[0] = '\0';
    // These first entries take item 0 of their popups and start the texts afresh; add_menu_item
    // only ever appends behind them.
    copy_text(effector_menu_text, tr(ja, "none", "無し"));
    copy_text(attribute_menu_text, tr(ja, "Custum Attr", "カスタム属性"));

    // Must run before the scan's effectors are listed, as the order of appending decides the item
    // numbers.
    list_own_effector(window, ja);

    for (uint32_t i = 0; i < window.plugin_list.get_count(); ++i) {
        // Taken by value, because the probe receives plugin_list as a modifiable reference while
        // the record is in use.
        const id_record record = *window.plugin_list.record_at(i);
        if (!record.name[0]) continue;
        if (record.iid == effector_iid)
            list_effector(window, record, ja);
        else if (record.iid == attribute_iid)
            list_cooperating_attribute(window, record);
    }

    for (int slot = 1; slot <= slot_count; ++slot) {
        // Builds "1|2|3" and so on. There is no leading entry, so item 0 stands for slot 1, and
        // the separator is left out before the first number.
        if (slot > 1) append_text(effector_slot_menu_text, "|");
        append_text(effector_slot_menu_text, std::to_string(slot).c_str());
    }

    list_other_attributes(window);

    if (host_version > 36035) list_host_modules(window, ja);

    first_pass_done = true;
    // The popups receive their texts only now, when all the sources have been added.
    set_popup(effector_slot_menu, effector_slot_menu_text);
    set_popup(effector_menu, effector_menu_text);
    set_popup(attribute_menu, attribute_menu_text);
}

void scene_pass(window_component& window, scene_interface* scene) {
    // Comes first because it sets the default work folder, which the sections' paths and the
    // cleaning may depend on.
    load_effector_chain(window, scene);
    for (int s = 0; s < section_count; ++s) load_section(scene, s);
    clean_work_folders(scene);

    show_popup_item(effector_slot_menu, 0);
    // Read back from the scene, since load_effector_chain renews and stores the chain without
    // returning it. The window then opens on slot 0 with that slot's effector shown.
    effector_selection_record record = initial_effector_record(scene);
    read_effector_record(scene, record);
    show_slot_effector(record, 0);
    show_popup_item(attribute_menu, 0);
}

int window_component::startup(int reserved, scene_interface* scene, int reserved_2) {
    (void)reserved;
    (void)reserved_2;
    if (!host_app) {
        ++pass_count;
        return 0;
    }
    if (pass_count == 0 && !first_pass_done) run_handler([&] { first_pass(*this); });
    bool modified = false;
    // Tells whether modified was really read. Without a scene, or if reading fails, the flag is
    // not written back, so the initial false cannot wipe out a true one.
    bool have_mark = false;
    run_handler([&] {
        if (!scene) return;
        modified = scene->get_modified();
        have_mark = true;
        scene_pass(*this, scene);
    });
    run_handler([&] {
        read_preference();
        update_size_answers();
    });
    // A separate run_handler call, placed after the scene pass, so that an error held back there
    // does not skip it. Merely opening the window then does not mark the scene as changed.
    if (have_mark) run_handler([&] { scene->set_modified(modified); });
    ++pass_count;
    return 0;
}

} // namespace tolvex
