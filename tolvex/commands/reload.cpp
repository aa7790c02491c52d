#include "commands/reload.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "results/kept_result.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

section_settings_record read_record(scene_interface* scene, int record_id) {
    section_settings_record record = initial_section_record(scene, record_id - section_record_id_base);
    read_section_record(scene, record, record_id);
    return record;
}

} // namespace

void append_frame_range_items(dialog_interface* dialog, int first_id, int total_frames, bool japanese) {
    const int last = total_frames - 1;
    dialog->append_item(first_id, dialog_item_kind::integer,
                        format_text(tr(japanese, "Start Frame number(0-%d)", "開始フレーム番号(0-%d)"), last).c_str());
    dialog->append_item(first_id + 1, dialog_item_kind::integer,
                        format_text(tr(japanese, "End Frame number(0-%d)", "終了フレーム番号(-1,0-%d)"), last).c_str());
}

int clamp_start_frame(int start, int total_frames) { return std::clamp(start, 0, std::max(total_frames - 1, 0)); }

void append_preview_frame_items(dialog_interface* dialog, int first_id, int total_frames, bool japanese) {
    dialog->append_item(first_id, dialog_item_kind::check_box, tr(japanese, "Slide Preview", "スライドプレビュー"));
    append_frame_range_items(dialog, first_id + 1, total_frames, japanese);
    dialog->append_item(first_id + 3, dialog_item_kind::check_box, tr(japanese, "All frames", "全フレーム"));
}

void start_preview_frame_items(dialog_interface* dialog, int first_id) {
    dialog->set_bool(first_id, false);
    dialog->set_int(first_id + 1, 0);
    dialog->set_int(first_id + 2, -1);
    dialog->set_bool(first_id + 3, false);
}

frame_selection read_preview_frame_items(dialog_interface* dialog, int first_id, int total_frames, bool& slide) {
    frame_selection chosen;
    bool slide_chosen = false, all = false;
    int start = 0, end = -1;
    dialog->get_bool(first_id, slide_chosen);
    dialog->get_int(first_id + 1, start);
    dialog->get_int(first_id + 2, end);
    dialog->get_bool(first_id + 3, all);
    chosen.first_frame = clamp_start_frame(start, total_frames);
    chosen.last_frame = end;
    slide = slide_chosen;
    if (all) chosen.first_frame = -1;
    return chosen;
}

bool preview_goes_on(host_interface* host, scene_interface* scene, const frame_selection& frames, bool slide,
                     int frame) {
    if (frames.single()) return false;
    if (slide) {
        scene->update_views();
        return true;
    }
    return host->show_message_box(format_text(tr(japanese_texts(), "present frame %d", "現在のフレーム %d"), frame).c_str(), true);
}

frame_selection ask_preview_frames(scene_interface* scene, int record_id, int total_frames, bool& slide) {
    frame_selection cancelled;
    slide = false;
    ref_ptr<dialog_interface> dialog(scene->create_dialog(record_id));
    if (!dialog) return cancelled;
    dialog->set_title(tr(japanese_texts(), "Input Frame number", "表示したいフレーム番号を入力"));
    append_preview_frame_items(dialog.get(), 0, total_frames, japanese_texts());
    dialog->finish_items();
    start_preview_frame_items(dialog.get(), 0);
    if (!dialog->ask()) return cancelled;
    return read_preview_frame_items(dialog.get(), 0, total_frames, slide);
}

void reload_result(host_interface* host, const char* pattern, int record_id) {
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene || !scene->is_scene_available()) return;
    const section_settings_record record = read_record(scene.get(), record_id);
    char full_pattern[path_size];
    join_pattern(full_pattern, section_folder(record).c_str(), pattern);

    if (record.settings.mode != 1) {
        load_kept_result(host, full_pattern, 0, false);
        return;
    }
    const int total_frames = record.settings.total_frames;
    bool slide = false;
    const frame_selection frames = ask_preview_frames(scene.get(), record_id, total_frames, slide);
    if (frames.cancelled()) return;

    for_each_chosen_frame(frames, total_frames, [](int) { return true; }, [&](int frame) {
        load_kept_result(host, full_pattern, frame, true);
        return preview_goes_on(host, scene.get(), frames, slide, frame);
    });
}

} // namespace tolvex
