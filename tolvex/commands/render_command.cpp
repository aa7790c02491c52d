#include "commands/render_command.h"

#include <algorithm>
#include <cstring>

#include "core/command_lock.h"
#include "core/window_view.h"
#include "effects/consistency.h"
#include "commands/disk_space_check.h"
#include "commands/effector_run.h"
#include "commands/frame_check.h"
#include "platform/call_fault.h"
#include "platform/fault_guard.h"
#include "platform/host_boundary.h"
#include "platform/platform.h"
#include "registry/loaded_plugin.h"
#include "results/camera.h"
#include "results/kept_result.h"
#include "results/result_help.h"
#include "results/result_size.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// The rendering options' plug-in id at a chain position; 0 past the end of the chain.
int chain_plugin_id(rendering_interface* rendering, int position) {
    if (position >= rendering->count_effectors()) return 0;
    return rendering->get_effector_plugin_id(position);
}

// Compares the controller's slots with the rendering options' chain, position by position;
// false ends the command. The user's answer at a filled slot settles the positions after it.
bool effector_chain_agrees(scene_interface* scene, effector_selection_record& effectors,
                           rendering_interface* rendering) {
    for (int p = 0; p < slot_count; ++p) {
        if (slot_holds_effector(effectors, p)) {
            if (chain_plugin_id(rendering, p) == effectors.slot_plugin_id[p]) continue;
            return resolve_effector_mismatch(scene, effectors, p, rendering);
        }
        if (chain_plugin_id(rendering, p) > 0 && !resolve_effector_mismatch(scene, effectors, p, rendering))
            return false;
    }
    return true;
}

// Asks before rendering over a section whose frame 0 came from another scene or camera.
bool scene_and_camera_confirmed(scene_interface* scene, int section, const char* frame0_header, bool ja) {
    result_header stored;
    identity_matrix(stored.camera);
    if (!read_result_header(frame0_header, stored))
        return true;
    char current_name[header_text_size];
    header_scene_name(scene, current_name, sizeof current_name);
    if (warn_scene_file && std::strcmp(stored.scene_name, current_name) != 0) {
        std::string question =
            format_text(tr(ja, "This section %d is rendered in (%s). May I continue?",
                           "セクション %d は異なるシーン( %s )でレンダリングされています。続行しますか？"),
                        section, stored.scene_name);
        if (!scene->show_message_box(question.c_str(), true)) return false;
    }
    float current[16];
    scene->get_camera_matrix(current);
    if (warn_camera && camera_differs(stored.camera, current)) {
        if (!scene->show_message_box(
                tr(ja, "Differ now camera setting to it at previous rendering. Do you contnue?",
                   "現在のカメラ設定(視点の位置等)が以前のレンダリング時のと異なっているようです。強行しますか？"),
                true))
            return false;
    }
    return true;
}

// The hand-over to the own effector for one rendering of the render command: with_effector is
// false while the rendering runs and true again once it returns, so that a later rendering of the
// host with the own effector in its chain keeps its frames.
class own_effector_hand_over {
public:
    own_effector_hand_over() { with_effector = false; }
    ~own_effector_hand_over() { with_effector = true; }
    own_effector_hand_over(const own_effector_hand_over&) = delete;
    own_effector_hand_over& operator=(const own_effector_hand_over&) = delete;
};

// Tells every cooperating effector of the chain to leave the next rendering alone.
void hand_over_rendering(host_interface* host, const effector_selection_record& effectors) {
    pb_Loaded_PLUGIN chain(host);
    append_effector_chain(chain, effectors);
    for (uint32_t r = 0; r < chain.get_count(); ++r) {
        auto hand_over =
            reinterpret_cast<set_with_effector_TOLVEX_fn>(chain.get_function(r, "set_with_effector_TOLVEX"));
        if (hand_over)
            platform::call_foreign_as(chain.record_at(r)->name, "set_with_effector_TOLVEX", [&] { hand_over(0, 0); });
    }
}

int render_frames(host_interface* host, scene_interface* scene, rendering_interface* rendering, int section,
                  const effector_selection_record& effectors, const settings_block& settings,
                  const frame_selection& frames, const char* header_pattern, bool ja) {
    command_lock lock;
    if (!lock) return -1;
    const int frame_count = settings.mode == 1 ? settings.total_frames : 1;
    int answer = 0;
    try {
        for_each_chosen_frame(frames, frame_count, [](int) { return command_lock::running(); }, [&](int frame) {
            if (!frames.needs(frame)) return true;
            if (settings.mode == 1) scene->set_scene_frame(static_cast<float>(frame));
            platform::at_frame(frame, [&] {
                hand_over_rendering(host, effectors);
                own_effector_hand_over own_effector;
                platform::host_step("render", [&] { rendering->render(); });
            });
            result_header header;
            const int written = write_kept_result(host, header_pattern, frame, false, header);
            result_help_text(result_help_buffers[section], header, false);
            if (written != kept_written) {
                report_saving_error(scene, written, false);
                answer = -1;
                return false;
            }
            if (reload_kept_button(section)) refresh_result_help(reload_kept_button(section));
            return true;
        });
    } catch (...) {
        platform::report_aborted(scene, aborted_text(ja));
    }
    return answer;
}

// The frames "Check kept frames" would list, into frames; false (after the summary box) when none,
// or after its box when the record gives too many frames to walk over.
bool frames_needing_rendering(scene_interface* scene, rendering_interface* rendering,
                              const section_settings_record& record, const char* header_pattern, frame_selection& frames,
                              bool ja) {
    if (!frame_count_checkable(scene, record, ja)) return false;
    const kept_frames_report report = sort_kept_frames(scene, rendering, record, header_pattern);
    if (report.needing.empty()) {
        scene->show_message_box(report_summary(report, ja).c_str(), false);
        return false;
    }
    frames.needing = needing_frames(report);
    return true;
}

} // namespace

ref_ptr<scene_interface> command_scene(host_interface* host, int section) {
    if (section < 0 || section >= section_count) return {};
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene) return {};
    if (command_lock::running()) {
        scene->message(tr(scene->is_japanese_mode(), "Already execute at other scene.", "違うシーンで処理中です"));
        return {};
    }
    return scene;
}

ref_ptr<rendering_interface> command_rendering(scene_interface* scene) {
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) scene->message("can not get rendering interface.");
    return rendering;
}

std::string existing_work_folder(scene_interface* scene, const section_settings_record& record, bool ja) {
    std::string folder = section_folder(record);
    if (platform::folder_exists(folder.c_str())) return folder;
    scene->show_message_box(missing_folder_box(ja, folder).c_str(), false);
    return {};
}

frame_selection ask_render_frames(scene_interface* scene, int total_frames) {
    frame_selection cancelled;
    const bool ja = scene->is_japanese_mode();
    ref_ptr<dialog_interface> dialog(scene->create_dialog(0));
    if (!dialog) return cancelled;
    dialog->set_title(tr(ja, "Input Frame number for rendering", "レンダリング・フレーム番号を指定"));
    append_frame_range_items(dialog.get(), 0, total_frames, ja);
    dialog->append_item(2, dialog_item_kind::check_box, tr(ja, "All frames", "全フレーム"));
    dialog->append_item(3, dialog_item_kind::check_box, tr(ja, "Frames that need rendering", "必要なフレームだけ"));
    dialog->set_int(0, 0);
    dialog->set_int(1, -1);
    dialog->set_bool(3, false);
    if (!dialog->ask()) return cancelled;
    frame_selection chosen{0, -1};
    bool all_frames = false, needing_only = false;
    dialog->get_int(0, chosen.first_frame);
    dialog->get_int(1, chosen.last_frame);
    dialog->get_bool(2, all_frames);
    dialog->get_bool(3, needing_only);
    chosen.first_frame = clamp_start_frame(chosen.first_frame, total_frames);
    if (all_frames) chosen.first_frame = -1;
    // The frames that need rendering are those "Check kept frames" lists, whatever else was chosen.
    if (needing_only) chosen.first_frame = -4;
    return chosen;
}

int render_section(host_interface* host, int section) {
    return run_section_command(host, section, [&](scene_interface* scene, rendering_interface* rendering, bool ja) {
        effector_selection_record effectors = initial_effector_record(scene);
        read_effector_record(scene, effectors);
        if (host->get_version() > 36077 && !effector_chain_agrees(scene, effectors, rendering)) return -1;

        section_settings_record record = section_record(scene, section);
        const std::string folder = existing_work_folder(scene, record, ja);
        if (folder.empty()) return -1;
        char header_pattern[path_size];
        join_pattern(header_pattern, folder.c_str(), kept_name_pattern[section]);
        std::string frame0 = header_path_from_pattern(header_pattern, 0);
        if (!scene_and_camera_confirmed(scene, section, frame0.c_str(), ja)) return -1;

        frame_selection frames{-1, -1};
        if (record.settings.mode == 1) {
            frames = ask_render_frames(scene, record.settings.total_frames);
            if (frames.cancelled()) return -1;
            if (frames.needing_only() && !frames_needing_rendering(scene, rendering, record, header_pattern, frames, ja))
                return 0;
        }
        int width = 0, height = 0;
        rendering->get_image_size(width, height);
        const int frame_count = record.settings.mode == 1 ? record.settings.total_frames : 1;
        const long long bytes =
            result_bytes(width, height, rendering->get_real_color()) * chosen_frame_count(frames, frame_count);
        if (!disk_space_confirmed(scene, folder, bytes, ja)) return -1;
        return render_frames(host, scene, rendering, section, effectors, record.settings, frames, header_pattern, ja);
    });
}

} // namespace tolvex
