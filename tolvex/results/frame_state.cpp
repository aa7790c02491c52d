/*
 * Judges stored frames by their headers and companion binaries. Both judges go through
 * read_checked_header, which tells a missing header from one whose files do not fit, then down a
 * chain of comparisons in which the first difference decides the state. A verdict starts as
 * up_to_date and stays so only when no comparison fails. The effected judge also reads the kept
 * result's header, but does not check that result's binaries.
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
    // Identity first, as for the current camera in judge_kept_frame: elements that neither side
    // fills in then compare as equal.
    identity_matrix(stored.camera);
    if (!read_result_header(path.c_str(), stored)) return false;
    if (!valid_image_size(stored.width, stored.height))
        damaged = file_name_of(path);
    else if (const std::string misfit = damaged_binary(path, stored); !misfit.empty())
        damaged = file_name_of(misfit);
    // True for a damaged result too: it only says that a header was read, so callers look at
    // damaged next.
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
        verdict.state = frame_state::other_size;
    } else if ((stored.real_color == 1) != (expected.real_color == 1)) {
        // Only 1 counts as real colour: a stored 0 against an expected 2 is no difference, a
        // stored 1 against 0 is.
        verdict.state = frame_state::other_real_color;
    } else if (std::strcmp(stored.scene_name, expected.scene_name) != 0) {
        verdict.state = frame_state::other_scene;
    } else {
        float current[16];
        identity_matrix(current);
        camera_at(current);
        if (camera_differs(stored.camera, current)) verdict.state = frame_state::camera_moved;
    }
    return verdict;
}

effected_verdict judge_effected_frame(const std::string& kept_header, const std::string& effected_header,
                                      const chain_identity& chain) {
    effected_verdict verdict;
    result_header effected;
    if (!read_checked_header(effected_header, effected, verdict.damaged_file)) {
        verdict.state = effected_state::missing;
        return verdict;
    }
    // Skipped once a file is named, so a misfit found earlier stays the one reported.
    if (verdict.damaged_file.empty() && (!effected.lines_whole || effected.identity.unreadable))
        verdict.damaged_file = file_name_of(effected_header);
    if (!verdict.damaged_file.empty()) {
        verdict.state = effected_state::damaged;
        return verdict;
    }
    const result_identity& made = effected.identity;
    result_header kept;
    // False for a kept header that is missing, cut short or unreadable; the chain below then ends
    // at other_kept_frame at the latest, so kept.real_color is compared only when kept was read
    // whole.
    const bool kept_readable = read_result_header(kept_header.c_str(), kept) && kept.lines_whole &&
                               !kept.identity.unreadable;
    if (!made.has_origin)
        verdict.state = effected_state::unrecorded;
    else if (kept_readable && !kept.identity.has_own)
        verdict.state = effected_state::kept_unidentified;
    else if (!kept_readable || kept.identity.own != made.kept)
        verdict.state = effected_state::other_kept_frame;
    else if (made.chain.chain != chain.chain || effected.real_color != kept.real_color)
        verdict.state = effected_state::other_chain;
    else if (made.chain.settings != chain.settings)
        verdict.state = effected_state::other_settings;
    return verdict;
}

} // namespace tolvex
