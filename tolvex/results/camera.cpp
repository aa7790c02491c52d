#include "results/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host_boundary.h"
#include "platform/platform.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

void identity_matrix(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

namespace {

// The place value of the last digit among the first `width` characters of a value of this size
// printed with "%+.15f": sign, integer digits, point, decimals.
double last_digit_value(double magnitude, int width) {
    int integer_digits = 1;
    for (double m = magnitude; m >= 10.0 && integer_digits < 400; m /= 10.0) ++integer_digits;
    const int decimals = width - 2 - integer_digits; // below 0: the text ends in the integer part
    return decimals >= 0 ? std::pow(10.0, -decimals) : std::pow(10.0, std::max(0, -decimals - 1));
}

} // namespace

// Two values are the same camera when they are closer than one unit of the last digit the width
// shows. Unlike comparing the printed texts, this absorbs the header's six-decimal rounding also
// where it carries into that digit (0.1229997 kept as 0.123000).
bool camera_differs(const float stored[16], const float current[16], int width) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const int position = row * 4 + column;
            const double a = stored[position], b = current[position];
            if (a == b) continue;
            if (!std::isfinite(a) || !std::isfinite(b)) return true;
            if (!(std::fabs(a - b) < last_digit_value(std::max(std::fabs(a), std::fabs(b)), width))) return true;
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
        platform::host_call([&] { camera->load_camera(camera_file.c_str()); });
    } catch (const host_error& e) {
        scene->message(e.what());
    }
}

} // namespace tolvex
