#include "commands/frame_check.h"

#include <algorithm>

#include "commands/render_command.h"
#include "core/command_lock.h"
#include "effects/chain_digest.h"
#include "platform/host_boundary.h"
#include "platform/platform.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// What a rendering now would keep: the rendering options' size and flag, the scene's name.
frame_expectation expectation_now(scene_interface* scene, rendering_interface* rendering) {
    frame_expectation expected;
    rendering->get_image_size(expected.width, expected.height);
    expected.real_color = rendering->get_real_color() ? 1 : 0;
    header_scene_name(scene, expected.scene_name, header_text_size);
    return expected;
}

// The short name of a state, as the summary groups the frames under it.
const char* state_name(frame_state state, bool ja) {
    switch (state) {
    case frame_state::missing: return tr(ja, "missing", "欠落");
    case frame_state::damaged: return tr(ja, "damaged", "破損");
    case frame_state::other_size: return tr(ja, "other size", "サイズ違い");
    case frame_state::other_real_color: return tr(ja, "other real-colour flag", "リアルカラー指定違い");
    case frame_state::other_scene: return tr(ja, "other scene", "別シーン");
    case frame_state::camera_moved: return tr(ja, "camera moved", "カメラ移動");
    case frame_state::up_to_date: break;
    }
    return tr(ja, "up to date", "最新");
}

// The state with what differs: the file that does not fit, the sizes, the flags, the scene.
std::string state_text(const frame_verdict& verdict, const frame_expectation& expected, bool ja) {
    const char* name = state_name(verdict.state, ja);
    const result_header& stored = verdict.stored;
    switch (verdict.state) {
    case frame_state::damaged: return format_text("%s (%s)", name, verdict.damaged_file.c_str());
    case frame_state::other_size:
        return format_text(tr(ja, "%s (%d x %d, now %d x %d)", "%s (%d x %d、現在 %d x %d)"), name, stored.width,
                           stored.height, expected.width, expected.height);
    case frame_state::other_real_color:
        return format_text("%s (%s)", name,
                           stored.real_color == 1 ? tr(ja, "with real colour, now without", "リアルカラーあり、現在なし")
                                                  : tr(ja, "without real colour, now with", "リアルカラーなし、現在あり"));
    case frame_state::other_scene: return format_text("%s (%s)", name, stored.scene_name);
    default: return name;
    }
}

const char* effected_state_name(effected_state state, bool ja) {
    switch (state) {
    case effected_state::missing: return tr(ja, "missing", "欠落");
    case effected_state::damaged: return tr(ja, "damaged", "破損");
    case effected_state::unrecorded: return tr(ja, "made without a record", "作成元の記録なし");
    case effected_state::kept_unidentified: return tr(ja, "kept without an identity", "レンダリング結果に識別子なし");
    case effected_state::other_kept_frame: return tr(ja, "made from another kept frame", "別のレンダリング結果から作成");
    case effected_state::other_chain: return tr(ja, "made by another chain", "別のエフェクタ構成で作成");
    case effected_state::other_settings: return tr(ja, "made with other settings", "別のエフェクタ設定で作成");
    case effected_state::up_to_date: break;
    }
    return tr(ja, "up to date", "最新");
}

// "3, 5-7, 9": the frames merged into ranges.
std::string frame_ranges(const std::vector<int>& frames) {
    std::string text;
    for (size_t i = 0; i < frames.size();) {
        size_t end = i;
        while (end + 1 < frames.size() && frames[end + 1] == frames[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += end == i ? format_text("%d", frames[i]) : format_text("%d-%d", frames[i], frames[end]);
        i = end + 1;
    }
    return text;
}

} // namespace

bool frame_count_checkable(scene_interface* scene, const section_settings_record& record, bool ja) {
    if (record.settings.mode != 1 || record.settings.total_frames <= max_checked_frames) return true;
    scene->show_message_box(
        format_text(tr(ja, "The section's record gives %d frames, more than %d: its frames are not checked",
                       "セクションの記録のフレーム数 %d は %d を超えています。フレームを確認しません。"),
                    static_cast<int>(record.settings.total_frames), max_checked_frames)
            .c_str(),
        false);
    return false;
}

kept_frames_report sort_kept_frames(scene_interface* scene, rendering_interface* rendering,
                                    const section_settings_record& record, const char* header_pattern) {
    kept_frames_report report;
    report.expected = expectation_now(scene, rendering);
    const bool animation = record.settings.mode == 1;
    report.frame_count = animation ? std::max(0, static_cast<int>(record.settings.total_frames)) : 1;
    for (int frame = 0; frame < report.frame_count; ++frame) {
        frame_finding finding;
        finding.frame = frame;
        // A still picture is kept as frame 0 whatever the scene's frame: its camera is the current one.
        finding.verdict = judge_kept_frame(header_path_from_pattern(header_pattern, frame), report.expected,
                                           [&](float* matrix) {
                                               // The walk leaves the scene at its last frame, as
                                               // the render command does.
                                               if (animation)
                                                   platform::host_call(
                                                       [&] { scene->set_scene_frame(static_cast<float>(frame)); });
                                               platform::host_call([&] { scene->get_camera_matrix(matrix); });
                                           });
        if (finding.verdict.state != frame_state::up_to_date) report.needing.push_back(std::move(finding));
    }
    return report;
}

std::vector<bool> needing_frames(const kept_frames_report& report) {
    std::vector<bool> listed(static_cast<size_t>(report.frame_count), false);
    for (const frame_finding& finding : report.needing) listed[static_cast<size_t>(finding.frame)] = true;
    return listed;
}

std::string finding_line(const frame_finding& finding, const frame_expectation& expected, bool ja) {
    return format_text(tr(ja, "frame %d needs rendering: %s", "フレーム %d はレンダリングが必要です: %s"), finding.frame,
                       state_text(finding.verdict, expected, ja).c_str());
}

// "3, 5-7 (missing), 9 (damaged)": the listed frames grouped by kind in the kinds' order.
template <class Finding, class State>
std::string grouped_ranges(const std::vector<Finding>& needing, std::initializer_list<State> states,
                           const char* (*name)(State, bool), bool ja) {
    std::string groups;
    for (State state : states) {
        std::vector<int> frames;
        for (const Finding& finding : needing)
            if (finding.verdict.state == state) frames.push_back(finding.frame);
        if (frames.empty()) continue;
        if (!groups.empty()) groups += ", ";
        groups += frame_ranges(frames) + " (" + name(state, ja) + ")";
    }
    return groups;
}

std::string report_summary(const kept_frames_report& report, bool ja) {
    const int up_to_date = report.frame_count - static_cast<int>(report.needing.size());
    std::string text = ja ? format_text("%d フレーム中 %d フレームが最新です", report.frame_count, up_to_date)
                          : format_text("%d of %d %s up to date", up_to_date, report.frame_count,
                                        report.frame_count == 1 ? "frame" : "frames");
    if (report.needing.empty()) return text;
    const std::string groups =
        grouped_ranges(report.needing,
                       {frame_state::missing, frame_state::damaged, frame_state::other_size, frame_state::other_real_color,
                        frame_state::other_scene, frame_state::camera_moved},
                       state_name, ja);
    return text + tr(ja, "; need rendering: ", "。レンダリングが必要: ") + groups;
}

effected_frames_report sort_effected_frames(const section_settings_record& record, const char* kept_pattern,
                                            const char* effected_pattern, const chain_identity& chain) {
    effected_frames_report report;
    report.frame_count = record.settings.mode == 1 ? std::max(0, static_cast<int>(record.settings.total_frames)) : 1;
    for (int frame = 0; frame < report.frame_count; ++frame) {
        effected_finding finding;
        finding.frame = frame;
        finding.verdict = judge_effected_frame(header_path_from_pattern(kept_pattern, frame),
                                               header_path_from_pattern(effected_pattern, frame), chain);
        if (finding.verdict.state != effected_state::up_to_date) report.needing.push_back(std::move(finding));
    }
    return report;
}

std::vector<bool> needing_frames(const effected_frames_report& report) {
    std::vector<bool> listed(static_cast<size_t>(report.frame_count), false);
    for (const effected_finding& finding : report.needing) listed[static_cast<size_t>(finding.frame)] = true;
    return listed;
}

std::string effected_finding_line(const effected_finding& finding, bool ja) {
    std::string reason = effected_state_name(finding.verdict.state, ja);
    if (finding.verdict.state == effected_state::damaged) reason += " (" + finding.verdict.damaged_file + ")";
    return format_text(tr(ja, "frame %d needs effecting: %s", "フレーム %d はエフェクタ処理が必要です: %s"), finding.frame,
                       reason.c_str());
}

std::string effected_summary(const effected_frames_report& report, bool ja) {
    const int up_to_date = report.frame_count - static_cast<int>(report.needing.size());
    std::string text = ja ? format_text("%d フレーム中 %d フレームのエフェクタ処理結果が最新です", report.frame_count, up_to_date)
                          : format_text("%d of %d effected %s up to date", up_to_date, report.frame_count,
                                        report.frame_count == 1 ? "frame" : "frames");
    if (report.needing.empty()) return text;
    const std::string groups = grouped_ranges(
        report.needing,
        {effected_state::missing, effected_state::damaged, effected_state::unrecorded, effected_state::kept_unidentified,
         effected_state::other_kept_frame, effected_state::other_chain, effected_state::other_settings},
        effected_state_name, ja);
    return text + tr(ja, "; need effecting: ", "。エフェクタ処理が必要: ") + groups;
}

int check_section_frames(host_interface* host, int section) {
    return run_section_command(host, section, [&](scene_interface* scene, rendering_interface* rendering, bool ja) {
        const section_settings_record record = section_record(scene, section);
        if (!frame_count_checkable(scene, record, ja)) return -1;
        const std::string folder = existing_work_folder(scene, record, ja);
        if (folder.empty()) return -1;
        char header_pattern[path_size];
        join_pattern(header_pattern, folder.c_str(), kept_name_pattern[section]);
        char effected_pattern[path_size];
        join_pattern(effected_pattern, folder.c_str(), effected_name_pattern[section]);
        kept_frames_report report;
        {
            // The walk sets the scene's frame: no other command may run meanwhile.
            command_lock lock;
            if (!lock) return -1;
            report = sort_kept_frames(scene, rendering, record, header_pattern);
        }
        effector_selection_record effectors = initial_effector_record(scene);
        read_effector_record(scene, effectors);
        const effected_frames_report effected =
            sort_effected_frames(record, header_pattern, effected_pattern, chain_now(scene, effectors));
        for (const frame_finding& finding : report.needing) scene->message(finding_line(finding, report.expected, ja).c_str());
        scene->show_message_box((report_summary(report, ja) + "\n" + effected_summary(effected, ja)).c_str(), false);
        return 0;
    });
}

} // namespace tolvex
