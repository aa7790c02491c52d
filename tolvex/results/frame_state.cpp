/*
 * Decides whether a kept frame can still be used and whether its effected version is out of date.
 * Both questions read the result header from disk and check that its image size is valid and its
 * binary files fit. A kept frame is then compared with the expected size, colour kind, scene and
 * camera, and the first mismatch gives the verdict. An effected frame is compared with the kept
 * one by time.
 */
#include "results/frame_state.h"

#include <cstring>

#include "platform/platform.h"
#include "results/camera.h"

namespace tolvex {

namespace {

std::string file_name_of(const std::string& path) {
    const char* separator = platform::last_separator(path.c_str());
    return separator ? std::string(separator + 1) : path;
}

// The header at path read and checked as the loader checks it: false when there is none; damaged
// gets the file that does not fit (the header itself when it gives no image size).
bool read_checked_header(const std::string& path, result_header& stored, std::string& damaged) {
    identity_matrix(stored.camera);
    if (!read_result_header(path.c_str(), stored)) return false;
    if (!valid_image_size(stored.width, stored.height))
        damaged = file_name_of(path);
    else if (const std::string misfit = damaged_binary(path, stored); !misfit.empty())
        damaged = file_name_of(misfit);
    return true;
}

} // namespace

frame_verdict judge_kept_frame(const std::string& header, const frame_expectation& expected,
                               const std::function<void(float* matrix)>& camera_at) {
    frame_verdict verdict;
    const result_header& stored = verdict.stored;
    if (!read_checked_header(header, verdict.stored, verdict.damaged_file)) {
        verdict.state = frame_state::missing;
    } else if (!verdict.damaged_file.empty()) {
        verdict.state = frame_state::damaged;
    } else if (stored.width != expected.width || stored.height != expected.height) {
        // The tests run in this order and the first that fails names the state, so a frame with
        // another size and another scene is reported as other_size.
        verdict.state = frame_state::other_size;
    } else if ((stored.real_color == 1) != (expected.real_color == 1)) {
        verdict.state = frame_state::other_real_color;
    } else if (std::strcmp(stored.scene_name, expected.scene_name) != 0) {
        verdict.state = frame_state::other_scene;
    } else {
        float current[16];
        identity_matrix(current);
        // Asked only once the rest matches; current holds the identity matrix until camera_at
        // fills it.
        camera_at(current);
        if (camera_differs(stored.camera, current)) verdict.state = frame_state::camera_moved;
    }
    return verdict;
}

bool effected_frame_outdated(const std::string& kept_header, const std::string& effected_header) {
    result_header effected;
    std::string damaged;
    if (!read_checked_header(effected_header, effected, damaged) || !damaged.empty()) return true;
    result_header kept;
    // Without a kept header there is nothing newer to compare with, so the effected frame stands.
    if (!read_result_header(kept_header.c_str(), kept)) return false;
    // "YYYY/MM/DD hh:mm:ss" sorts as the times do.
    if (const int order = std::strcmp(effected.time_stamp, kept.time_stamp); order != 0) return order < 0;
    // Reached when both stamps are equal to the second; equal write times count as up to date.
    return platform::file_write_time(effected_header.c_str()) < platform::file_write_time(kept_header.c_str());
}

} // namespace tolvex
