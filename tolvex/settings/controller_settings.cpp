/*
 * Moves the settings between three places: the scene's animation settings object, a settings_block
 * in memory and the values a host dialog keeps. One table of 23 rows gives the dialog its items,
 * and the read and write functions address those items by literal ids, so a row added, removed or
 * moved means changing both functions too. Reading starts from the scene's values and lays the
 * dialog's values over them; writing fills a freshly built dialog and then stores it. A dialog
 * gets its items before any value is read or set, which is why both directions go through the same
 * builder.
 */
#include "settings/controller_settings.h"

#include "platform/host_boundary.h"
#include "settings/records.h"

namespace tolvex {

namespace {

// Both languages stay in the pair and text() chooses at each call, so the table can be constexpr
// while the language is decided at run time.
struct text_pair {
    const char* english;
    const char* japanese;
    const char* text() const { return tr(japanese_texts(), english, japanese); }
};

constexpr text_pair still_group{"Setting for Still Picture", "静止画設定"};
constexpr text_pair animation_group{"Setting for Animation", "アニメーション設定"};
constexpr text_pair picture_group{"Setting for Picture", "共通設定"};
// A choice label holds its title and then its choices, parted by slashes and counted from 0: here
// Frames is 0 and Time code is 1, the value read_controller_settings tests for.
constexpr text_pair sequence_with_time_code{"Sequence/Frames/Time code", "シーケンス/フレーム/タイムコード"};
constexpr text_pair sequence_without_time_code{"Sequence/Frames/", "シーケンス/フレーム"};
constexpr text_pair work_folder_label{"Work folder", "ワークフォルダ"};

// A row does not hold its id: the id follows from the row's position, so a row inserted in the
// middle shifts the ids of all later rows.
struct settings_item {
    dialog_item_kind kind;
    text_pair label;
};

// Items 1 to 23 of the controller settings dialog; item 14 (index 13) takes its label from the
// host version.
constexpr settings_item settings_items[23] = {
    {dialog_item_kind::choice, {"Mode/Still Picture/Animation", "動作モード/静止画/アニメーション"}},
    {dialog_item_kind::group_begin, still_group},
    {dialog_item_kind::group_end, still_group},
    {dialog_item_kind::group_begin, animation_group},
    {dialog_item_kind::check_box, {"Object", "オブジェクト"}},
    {dialog_item_kind::integer, {"Rows", "行数"}},
    {dialog_item_kind::integer, {"Leading frames", "リーディングフレーム"}},
    {dialog_item_kind::integer, {"Total frames", "フレーム数"}},
    {dialog_item_kind::integer, {"Trailing frames", "トレーリングフレーム"}},
    {dialog_item_kind::integer, {"Start frame", "開始"}},
    {dialog_item_kind::integer, {"End frame", "終了"}},
    {dialog_item_kind::real_number, {"Step", "ステップ"}},
    {dialog_item_kind::integer, {"Frame rate", "フレームレート"}},
    {dialog_item_kind::choice, sequence_with_time_code},
    {dialog_item_kind::check_box, {"Drop frame", "ドロップフレーム"}},
    {dialog_item_kind::check_box, {"Auto scaling", "スケーリング"}},
    {dialog_item_kind::choice,
     {"How to deal this/to TOLVEX setting/is writen to Animation setting/is read from Animation setting",
      "この設定の扱い/TOLVEX独自/アニメーション設定に書込/アニメーション設定から読込"}},
    {dialog_item_kind::check_box, {"With saving image file", "(連番)イメージファイルを保存"}},
    {dialog_item_kind::check_box, {"Specify save movie file", "保存ムービーファイルを指定"}},
    {dialog_item_kind::group_end, animation_group},
    {dialog_item_kind::group_begin, picture_group},
    {dialog_item_kind::check_box, {"Specify work folder", "ワークフォルダを指定"}},
    {dialog_item_kind::group_end, picture_group},
};
// Must move with the Sequence row: append_settings_items swaps the label at this index, and a
// stale value would relabel another item.
constexpr int sequence_item_index = 13;

// Items 0 to 24 of the controller settings dialog.
void make_controller_dialog(dialog_interface* dialog) {
    dialog->set_title("TOLVEX");
    dialog->append_item(0, dialog_item_kind::integer, "version");
    int next_id = 1;
    append_settings_items(dialog, next_id);
    // The literal 24 is the value next_id has reached here (1 + 23); a table of another length
    // would make this id collide with a row or leave a gap.
    dialog->append_item(24, dialog_item_kind::text, work_folder_label.text());
    dialog->finish_items();
}

} // namespace

// The caller chooses the first id, and row i gets next_id + i. With next_id 1, the mode choice
// gets 1, the last group end gets 23 and next_id comes back as 24.
void append_settings_items(dialog_interface* dialog, int& next_id) {
    for (int i = 0; i < 23; ++i) {
        const settings_item& item = settings_items[i];
        const char* label = item.label.text();
        // Only the label changes on a host without time code. The item itself stays, so the ids
        // after it are the same on every host.
        if (i == sequence_item_index && !host_allows_time_code()) label = sequence_without_time_code.text();
        dialog->append_item(next_id + i, item.kind, label);
    }
    next_id += 23;
}

// Returns false when there is no scene or it gives no animation settings; the block then holds
// defaults, not a mixture with its earlier values. The mode is not part of the scene's settings,
// so neither outcome changes it.
bool animation_settings_from_scene(scene_interface* scene, settings_block& settings) {
    ref_ptr<animation_settings_interface> animation(scene ? scene->get_animation_settings() : nullptr);
    if (!animation) {
        const settings_block defaults;
        // Saved across the reset, because assigning the defaults would overwrite the caller's mode
        // as well.
        const int32_t mode = settings.mode;
        settings = defaults;
        settings.mode = mode;
        return false;
    }
    settings.rows = animation->get_rows();
    settings.leading_frames = animation->get_leading_frames();
    settings.trailing_frames = animation->get_trailing_frames();
    settings.unlabelled_setting = animation->get_unlabelled_setting();
    settings.start_frame = animation->get_start_frame();
    settings.end_frame = animation->get_end_frame();
    settings.step = animation->get_step();
    settings.frame_rate = animation->get_frame_rate();
    settings.object = animation->get_object();
    settings.drop_frame = animation->get_drop_frame();
    settings.auto_scaling = animation->get_auto_scaling();
    // The frame count belongs to the scene, not to its animation settings object.
    settings.total_frames = scene->get_frame_count();
    settings.time_code = host_allows_time_code() ? animation->get_time_code() : false;
    return true;
}

// The counterpart of animation_settings_from_scene; it returns false with nothing written when
// there is no settings object. The mode is not written, as the scene has no place for it here.
bool animation_settings_to_scene(scene_interface* scene, const settings_block& settings) {
    ref_ptr<animation_settings_interface> animation(scene ? scene->get_animation_settings() : nullptr);
    if (!animation) return false;
    animation->set_rows(settings.rows);
    animation->set_leading_frames(settings.leading_frames);
    // The count goes to the scene together with the scaling flag. The start and end frames are set
    // after it, so the block's own range is what is written last.
    scene->set_frame_count(settings.total_frames, settings.auto_scaling);
    animation->set_trailing_frames(settings.trailing_frames);
    animation->set_start_frame(settings.start_frame);
    animation->set_end_frame(settings.end_frame);
    animation->set_unlabelled_setting(settings.unlabelled_setting);
    animation->set_step(settings.step);
    animation->set_frame_rate(settings.frame_rate);
    animation->set_object(settings.object);
    // On a host without time code the scene's value is left untouched, while reading reports it as
    // false.
    if (host_allows_time_code()) animation->set_time_code(settings.time_code);
    animation->set_drop_frame(settings.drop_frame);
    animation->set_auto_scaling(settings.auto_scaling);
    return true;
}

// Without a scene the record comes back with its initial values. Otherwise the dialog's values
// replace them item by item; unlabelled_setting has no item and so keeps the scene's value.
void read_controller_settings(scene_interface* scene, effector_selection_record& record, int id) {
    record = initial_effector_record(scene);
    if (!scene) return;
    ref_ptr<dialog_interface> dialog;
    try {
        // Creating and building the dialog have a try of their own: a failure here returns without
        // writing, whereas a failure while reading values rewrites them.
        platform::host_call([&] {
            dialog.reset(scene->create_dialog(id));
            if (dialog) make_controller_dialog(dialog.get());
        });
        if (!dialog) return;
    } catch (const host_error&) {
        // No dialog to read: the initial values stand, the kept values are left alone.
        scene->message("error at get_PLUGIN_attr");
        return;
    }
    settings_block& b = record.settings;
    try {
        platform::host_call([&] {
            int version = record_version;
            // The ids not read below (2, 3, 4, 20, 21 and 23) are group begins and ends, which
            // carry no value.
            dialog->get_int(0, version);
            dialog->get_choice(1, b.mode);
            dialog->get_bool(5, b.object);
            dialog->get_int(6, b.rows);
            dialog->get_int(7, b.leading_frames);
            dialog->get_int(8, b.total_frames);
            dialog->get_int(9, b.trailing_frames);
            dialog->get_int(10, b.start_frame);
            dialog->get_int(11, b.end_frame);
            dialog->get_float(12, b.step);
            dialog->get_int(13, b.frame_rate);
            int sequence = b.time_code ? 1 : 0;
            dialog->get_choice(14, sequence);
            // A kept 1 counts only on a host with time code; elsewhere it reads as false.
            b.time_code = host_allows_time_code() && sequence == 1;
            dialog->get_bool(15, b.drop_frame);
            dialog->get_bool(16, b.auto_scaling);
            int handling = 0;
            dialog->get_choice(17, handling);
            dialog->get_bool(18, record.save_image_files);
            dialog->get_bool(19, record.specify_movie_file);
            dialog->get_bool(22, record.specify_work_folder);
            // Read into a local buffer, so record_folder keeps the base work folder when the host
            // gives no text.
            char folder[path_size] = {};
            if (dialog->get_text(24, folder, path_size)) {
                folder[path_size - 1] = '\0';
                copy_text(record.record_folder, folder);
            }
        });
    } catch (const host_error&) {
        scene->message("error at get_PLUGIN_attr");
        // Stores a full set again after a read that broke off: the fields read before the error
        // hold the dialog's values, the later ones still hold the initial values. After an error
        // at item 12, for example, items 13 to 24 are written from the initial record.
        write_controller_settings(scene, record, id);
    }
}

void write_controller_settings(scene_interface* scene, const effector_selection_record& record, int id) {
    // The application host comes first, so the settings can be written even without a scene; the
    // cast gives both branches of the conditional one pointer type.
    service_interface* host = host_app ? static_cast<service_interface*>(host_app) : scene;
    if (!host) return;
    ref_ptr<dialog_interface> dialog(host->create_dialog(id));
    if (!dialog) return;
    const settings_block& b = record.settings;
    // Follows the id being set, for the message below. An error in set_float reports 12, one while
    // the items are built reports 0, and one in store_values reports 24, the last id set.
    int item = 0;
    try {
        platform::host_call([&] {
            make_controller_dialog(dialog.get());
            dialog->set_choice(item = 1, b.mode);
            dialog->set_bool(item = 5, b.object);
            dialog->set_int(item = 6, b.rows);
            dialog->set_int(item = 7, b.leading_frames);
            dialog->set_int(item = 8, b.total_frames);
            dialog->set_int(item = 9, b.trailing_frames);
            dialog->set_int(item = 10, b.start_frame);
            dialog->set_int(item = 11, b.end_frame);
            dialog->set_float(item = 12, b.step);
            dialog->set_int(item = 13, b.frame_rate);
            dialog->set_choice(item = 14, b.time_code && host_allows_time_code() ? 1 : 0);
            dialog->set_bool(item = 15, b.drop_frame);
            dialog->set_bool(item = 16, b.auto_scaling);
            // The handling choice is stored as 0, its first choice ("to TOLVEX setting"), whatever
            // was kept before.
            dialog->set_choice(item = 17, 0);
            dialog->set_bool(item = 18, record.save_image_files);
            dialog->set_bool(item = 19, record.specify_movie_file);
            dialog->set_bool(item = 22, record.specify_work_folder);
            dialog->set_text(item = 24, record.record_folder);
            // Comes last, so an error in any earlier set skips the storing.
            dialog->store_values();
        });
    } catch (const host_error&) {
        host->message(format_text("SavePara error at parameter id = %d", item).c_str());
    }
}

} // namespace tolvex
