/*
 * Runs three dialogs over settings that live elsewhere: defaults, one section's record and the
 * warning switches. The first two share one loop: a record is loaded, copied into dialog items,
 * confirmed, copied back and handed to a store callback; then animation values may be exchanged
 * with the scene and the dialog shown again. A ticked reset box replaces the record through a
 * second callback, and that round stores nothing. The warning dialog works directly on global
 * switches and changes them only when confirmed.
 */
#include "settings/settings_dialogs.h"

#include "core/window_view.h"
#include "settings/controller_settings.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// Item ids of the two settings dialogs (append_settings_items from id 0, then one check box).
enum settings_dialog_item {
    // The numbers must match the ids append_settings_items hands out, since values are exchanged
    // by id alone. Ids 1 to 3, 19, 20 and 22 are neither set nor read here.
    item_mode = 0,
    item_object = 4,
    item_rows = 5, // to item_end_frame = 10
    item_step = 11,
    item_frame_rate = 12,
    item_sequence = 13,
    item_drop_frame = 14,
    item_auto_scaling = 15,
    item_handling = 16,
    item_save_image_files = 17,
    item_specify_movie_file = 18,
    item_specify_work_folder = 21,
    item_reset = 23,
};

// A one-time request with no field in the record. In mode 1, own sends the animation settings to
// the scene and ends; write sends them, reads them back and shows the dialog again.
enum handling_choice { handling_own = 0, handling_write = 1, handling_read = 2 };

template <class Record>
void set_settings_items(dialog_interface* dialog, const Record& r) {
    const settings_block& b = r.settings;
    dialog->set_choice(item_mode, b.mode);
    dialog->set_bool(item_object, b.object);
    // Array order is id order from item_rows: start_frame at index 4 lands on id 9.
    // get_settings_items must list the same fields in the same order.
    const int32_t values[6] = {b.rows, b.leading_frames, b.total_frames, b.trailing_frames, b.start_frame, b.end_frame};
    for (int i = 0; i < 6; ++i) dialog->set_int(item_rows + i, values[i]);
    dialog->set_float(item_step, b.step);
    dialog->set_int(item_frame_rate, b.frame_rate);
    // On a host without time code the choice shows 0 even if the record has the flag, and
    // get_settings_items then clears the flag.
    dialog->set_choice(item_sequence, b.time_code && host_allows_time_code() ? 1 : 0);
    dialog->set_bool(item_drop_frame, b.drop_frame);
    dialog->set_bool(item_auto_scaling, b.auto_scaling);
    // Set to own in each round, so that confirming a dialog shown again does not repeat the last
    // write or read unless it is picked anew.
    dialog->set_choice(item_handling, handling_own);
    dialog->set_bool(item_save_image_files, r.save_image_files);
    dialog->set_bool(item_specify_movie_file, r.specify_movie_file);
    dialog->set_bool(item_specify_work_folder, r.specify_work_folder);
}

// Reads the items back into r; answers the handling choice.
template <class Record>
int get_settings_items(dialog_interface* dialog, Record& r) {
    settings_block& b = r.settings;
    dialog->get_choice(item_mode, b.mode);
    dialog->get_bool(item_object, b.object);
    int32_t* values[6] = {&b.rows, &b.leading_frames, &b.total_frames, &b.trailing_frames, &b.start_frame, &b.end_frame};
    for (int i = 0; i < 6; ++i) dialog->get_int(item_rows + i, *values[i]);
    dialog->get_float(item_step, b.step);
    dialog->get_int(item_frame_rate, b.frame_rate);
    int sequence = b.time_code ? 1 : 0;
    dialog->get_choice(item_sequence, sequence);
    b.time_code = host_allows_time_code() && sequence == 1;
    dialog->get_bool(item_drop_frame, b.drop_frame);
    dialog->get_bool(item_auto_scaling, b.auto_scaling);
    int handling = handling_own;
    dialog->get_choice(item_handling, handling);
    dialog->get_bool(item_save_image_files, r.save_image_files);
    dialog->get_bool(item_specify_movie_file, r.specify_movie_file);
    dialog->get_bool(item_specify_work_folder, r.specify_work_folder);
    return handling;
}

// Prefers the application and falls back to the scene when host_app is null; the cast gives both
// branches one pointer type.
service_interface* dialog_host(scene_interface* scene) {
    return host_app ? static_cast<service_interface*>(host_app) : scene;
}

// After a confirmed and stored dialog: true when the dialog is shown again (with what the scene's
// animation settings then hold).
bool handle_animation_choice(scene_interface* scene, settings_block& settings, int handling) {
    if (settings.mode == 1 && (handling == handling_own || handling == handling_write))
        animation_settings_to_scene(scene, settings);
    // Mode 0 ends the loop whatever the choice. Otherwise the read follows any write above, so the
    // record takes what the scene now holds, not what was typed.
    if (settings.mode == 0 || handling == handling_own) return false;
    animation_settings_from_scene(scene, settings);
    return true;
}

// One dialog loop over a record: store(record) keeps a confirmed record, reset() gives the values
// check box 23 asks for.
template <class Record, class Store, class Reset>
void settings_loop(scene_interface* scene, Record& record, const char* title, const char* reset_label, bool set_reset,
                   Store store, Reset reset) {
    service_interface* host = dialog_host(scene);
    for (;;) {
        // Each round builds a new dialog from the current record. If none can be created the loop
        // ends, and what earlier rounds stored stays.
        ref_ptr<dialog_interface> dialog(host->create_dialog(0));
        if (!dialog) return;
        dialog->set_title(title);
        int next_id = 0;
        append_settings_items(dialog.get(), next_id);
        dialog->append_item(item_reset, dialog_item_kind::check_box, reset_label);
        dialog->finish_items();
        set_settings_items(dialog.get(), record);
        if (set_reset) dialog->set_bool(item_reset, false);
        if (!dialog->ask()) return;
        const int handling = get_settings_items(dialog.get(), record);
        bool reset_ticked = false;
        dialog->get_bool(item_reset, reset_ticked);
        // Releases the dialog before the callbacks run or the next one is created; this is
        // ref_ptr's reset, not the callback of that name.
        dialog.reset();
        // A ticked box outranks the other items and the handling choice. The reset values are only
        // shown; they are stored once a later round is confirmed with the box off.
        if (reset_ticked) {
            record = reset();
            continue;
        }
        // Stored before the exchange with the scene, so values fetched there are kept only if the
        // next round is confirmed too.
        store(record);
        if (!handle_animation_choice(scene, record.settings, handling)) return;
    }
}

} // namespace

void edit_defaults(scene_interface* scene) {
    if (!scene) return;
    effector_selection_record record;
    read_controller_settings(scene, record, controller_settings_id);
    settings_loop(
        scene, record, tr(japanese_texts(), "Default setting for new scene", "新規シーン用デフォルト設定を設定"),
        tr(japanese_texts(), "Initialize", "インストール時の初期状態にする"), true,
        [scene](effector_selection_record& r) {
            // Without a folder of its own the record still gets a definite path, and
            // keep_scene_default_folder below is passed that same text.
            if (!r.specify_work_folder) copy_text(r.record_folder, base_work_folder);
            write_controller_settings(scene, r, controller_settings_id);
            // The scene takes the defaults' folder as its own default work folder.
            keep_scene_default_folder(scene, r.specify_work_folder, with_final_separator(r.record_folder).c_str());
        },
        [scene] { return initial_effector_record(scene); });

    // Reached after a cancel as well as after a confirmation.
    show_default_folder(scene);
}

// settings_id says where the record is stored, section which initial values and folder display
// belong to it. The caller must pair them; show_section_paths reads section s under
// section_record_id_base + s.
void edit_section_settings(scene_interface* scene, int settings_id, int section) {
    if (!scene || section < 0 || section >= section_count) return;
    section_settings_record record = initial_section_record(scene, section);
    try {
        // The result is not used: fields the read does not fill keep the initial values set above.
        read_section_record(scene, record, settings_id);
    } catch (const host_error&) {
        // a damaged record: the dialog shows what could be read, confirming stores it whole
    }
    settings_loop(
        scene, record, "TOLVEX", tr(japanese_texts(), "Read default setting", "デフォルト設定を読み込む"), false,
        [scene, settings_id](section_settings_record& r) {
            // Unticking the folder box and confirming overwrites the record's former folder, so
            // ticking it again later does not bring that folder back.
            if (!r.specify_work_folder) copy_text(r.work_folder, default_work_folder);
            write_section_record(scene, r, settings_id);
        },
        [scene, section] { return initial_section_record(scene, section); });

    show_section_folder(scene, section);
}

void edit_warning_options(scene_interface* scene) {
    if (!scene) return;
    ref_ptr<dialog_interface> dialog(scene->create_dialog(warning_options_id));
    if (!dialog) return;
    const char* rendering_group = tr(japanese_texts(), "Still Picture Rendering(render)", "静止画のレンダリング(render)");
    const char* effector_group = tr(japanese_texts(), "Still Picture Effectoring(exe)", "静止画のエフェクタ処理(exe)");
    dialog->set_title(tr(japanese_texts(), "TOLVEX Warning Options", "TOLVEX 警告オプション設定"));
    dialog->append_item(0, dialog_item_kind::group_begin, rendering_group);
    dialog->append_item(1, dialog_item_kind::check_box, tr(japanese_texts(), "Different scene file", "以前と異なるシーンファイルのとき警告"));
    dialog->append_item(2, dialog_item_kind::check_box, tr(japanese_texts(), "Different camera setting", "以前と異なるカメラ設定のとき警告"));
    dialog->append_item(3, dialog_item_kind::group_end, rendering_group);
    dialog->append_item(4, dialog_item_kind::group_begin, effector_group);
    dialog->append_item(5, dialog_item_kind::check_box,
                        tr(japanese_texts(), "Different camera setting at rendering", "レンダリング時と異なるカメラ設定のとき警告"));
    dialog->append_item(6, dialog_item_kind::group_end, effector_group);
    dialog->finish_items();
    // Ties each check box id to its global switch for both directions. The ids must equal those
    // appended above; 0, 3, 4 and 6 are group marks without a value.
    const struct {
        int id;
        bool* value;
    } switches[] = {{1, &warn_scene_file}, {2, &warn_camera}, {5, &warn_camera_at_rendering}};
    for (const auto& s : switches) {
        dialog->set_bool(s.id, *s.value);
        dialog->set_bool_also(s.id, *s.value);
    }
    if (!dialog->ask()) return;
    for (const auto& s : switches) dialog->get_bool(s.id, *s.value);
}

} // namespace tolvex
