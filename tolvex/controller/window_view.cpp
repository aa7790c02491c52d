// The window's side of what the layers below show on its controls.
#include "core/window_view.h"

#include <cstring>
#include <string>

#include "controller/control_texts.h"
#include "controller/controls.h"
#include "controller/window_component.h"
#include "platform/platform.h"
#include "registry/effector_slot.h"
#include "results/result_help.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

// Takes the section's folder from the current scene of host_app and rebuilds button->help in
// place. Without a button, host or scene, the old help stays. A button without services still gets
// its new text, but nothing is sent to the host.
void refresh_result_help(img_load_button_class* button) {
    if (!button || !host_app) return;
    ref_ptr<scene_interface> scene(host_app->get_scene_interface());
    if (!scene) return;
    // The section number is the distance of the button's id from the base: 0x42000207 - 0x42000205
    // = 2.
    const section_settings_record record = section_record(scene.get(), button->settings_id - section_record_id_base);
    build_result_help(section_folder(record).c_str(), button->pattern, button->help, button->is_effected());
    if (button->services) {
        button->services->set_control_help(button->id, button->help);
        button->services->refresh_control(button->id);
    }
}

// The help text depends on comparing the button's folder with default_work_folder, so a caller
// that changes the default must store it before calling this.
void refresh_folder_button(work_folder_button_class* button) {
    if (!button || !button->services) return;
    const char* folder = button->folder ? button->folder : "";
    char caption[path_size];
    folder_button_caption(folder, button->section, caption, path_size);
    std::string help;
    // A negative section marks the button of the default folder itself. It is tested first because
    // its folder can equal default_work_folder, which would otherwise select the text meant for
    // sections.
    if (button->section < 0)
        help = format_text(tr(japanese_texts(), "default work folder for new scene %s  ", "新規シーン用のデフォルトワークフォルダです %s  "),
                           folder);
    else if (std::strcmp(folder, default_work_folder) == 0)
        help = tr(japanese_texts(), "use default work folder", "現在、デフォルトワークフォルダを使用しています");
    else
        help = format_text(tr(japanese_texts(), "work folder %s  ", "ワークフォルダ %s  "), folder);
    show_control_label(button->services, button->id, caption);
    show_control_help(button->services, button->id, std::move(help));
}

void refresh_movie_button(host_interface* host, file_button_class* button, const char* path) {
    if (!button || !button->services) return;
    const char* p = path ? path : "";
    const char* sep = platform::last_separator(p);
    const bool japanese = host ? host->is_japanese_mode() : japanese_texts();
    const std::string help = format_text(tr(japanese, "FULL PATH %s  ", "保存ファイルフルパス名 %s  "), p);
    // The label is the part after the last separator, or the whole path when there is none; a path
    // ending in a separator gives an empty label. The help text carries the full path.
    show_control_label(button->services, button->id, sep ? sep + 1 : p);
    show_control_help(button->services, button->id, help);
    button->services->refresh_control(button->id);
}

void show_default_folder(scene_interface* scene) {
    // The default folder is the scene's own, as its chain record names it.
    ref_ptr<scene_interface> button_scene;
    // The button's host is asked for its scene first; the scene argument serves only when there is
    // no such button, host or scene.
    if (default_folder_button && default_folder_button->host)
        button_scene.reset(default_folder_button->host->get_scene_interface());
    scene_interface* from = button_scene ? button_scene.get() : scene;
    effector_selection_record chain = initial_effector_record(from);
    // Whether the read succeeded is passed on to scene_default_folder along with the record, which
    // started from the initial values.
    const bool stored = read_effector_record(from, chain);
    // Must precede the button refresh below, which compares folders with default_work_folder.
    copy_text(default_work_folder, scene_default_folder(chain, stored).c_str());
    if (default_folder_button) {
        refresh_folder_button(default_folder_button);
        default_folder_button->services->refresh_control(default_folder_button->id);
    }
    // Uses from, not scene, so the sections and the default folder describe the same scene.
    show_section_paths(from);
}

void show_section_folder(scene_interface* scene, int section) {
    // section indexes the table unchecked and must be 0 to 5.
    work_folder_button_class* button = section_folder_buttons[section];
    if (!button) return;
    ref_ptr<scene_interface> button_scene(button->host ? button->host->get_scene_interface() : nullptr);
    scene_interface* from = button_scene ? button_scene.get() : scene;
    section_settings_record stored = initial_section_record(from, section);
    read_section_record(from, stored, button->settings_id);
    show_section_paths(stored, section);
    button->services->refresh_control(button->id);
}

void show_slot_effector(const effector_selection_record& record, int slot) {
    if (!effector_menu || !effector_menu->services) return;
    // A copy, so the extra item for a missing plug-in never gets into the shared
    // effector_menu_text.
    std::string items = effector_menu_text;
    int item = slot_effector_position(record, slot);
    if (slot_not_installed(record, slot)) {
        // One item past the listed effectors; choosing it leaves the slot as it is.
        item = effector_list_ref ? static_cast<int>(effector_list_ref->get_count()) + 1 : 1;
        items += "|" + not_installed_label(record.slot_plugin_id[slot], japanese_texts());
    }
    // The items are replaced before the value is set, because the value may name the item just
    // added.
    effector_menu->services->set_popup_items(effector_menu->id, items.c_str());
    effector_menu->services->set_control_value(effector_menu->id, item);
    effector_menu->services->refresh_control(effector_menu->id);
}

// The pointer is borrowed: no reference is added for the caller.
host_interface* window_host() { return controller_window ? controller_window->host : nullptr; }

} // namespace tolvex
