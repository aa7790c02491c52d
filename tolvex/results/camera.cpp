#include "results/camera.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

void identity_matrix(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

bool camera_differs(const float stored[16], const float current[16], int width) {
    if (width < 0) width = 0;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const int position = row * 4 + column;
            if (stored[position] == current[position]) continue;
            // Wide enough for any float printed with 15 decimals.
            char a[80], b[80];
            std::snprintf(a, sizeof a, "%+.15f", static_cast<double>(stored[position]));
            std::snprintf(b, sizeof b, "%+.15f", static_cast<double>(current[position]));
            if (std::strncmp(a, b, static_cast<size_t>(width)) != 0) return true;
        }
    }
    return false;
}

void restore_camera(scene_interface* scene, int section) {
    if (!scene || section < 0 || section >= section_count) return;
    section_settings_record record = initial_section_record(scene, section);
    read_section_record(scene, record, section_record_id_base + section);
    if (record.settings.mode != 0) return;

    const std::string header = header_path(section_folder(record).c_str(), kept_name_pattern[section], 0);
    const std::string camera_file = companion_names(header.c_str()).camera_file;
    const bool japanese = scene->is_japanese_mode();
    if (!platform::file_exists(camera_file.c_str())) {
        scene->show_message_box(tr(japanese, "No exist camera setting at rendering", "レンダリング時のカメラ設定が保存されていません。"),
                                false);
        return;
    }
    if (!scene->show_message_box(
            tr(japanese, "May I restore camera setting at rendering?", "レンダリング時のカメラ設定に復帰しても良いですか？"), true))
        return;
    ref_ptr<camera_interface> camera(scene->get_camera());
    if (!camera) return;
    try {
        camera->load_camera(camera_file.c_str());
    } catch (const host_error& e) {
        scene->message(e.what());
    }
}

} // namespace tolvex
