#include "results/held_result.h"

#include <algorithm>

#include "platform/file_handle.h"
#include "platform/platform.h"
#include "results/folder_lock.h"
#include "results/host_temporaries.h"
#include "results/staged_result.h"
#include "settings/naming.h"

namespace tolvex {

namespace {

size_t pixel_count(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// A binary read whole into values; what a file that became shorter than its header says stays zero.
// A stale handle (the file replaced from another machine): opened again by name once, read anew.
template <class T>
void read_whole(platform::file_handle& file, const std::string& path, std::vector<T>& values, size_t count) {
    values.resize(count);
    size_t got = platform::read_elements(file.get(), values.data(), sizeof(T), count);
    if (got < count && platform::read_went_stale()) {
        file = platform::file_handle(path.c_str(), "rb");
        got = platform::read_elements(file.get(), values.data(), sizeof(T), count);
    }
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(got), values.end(), T{});
}

// A binary written whole under its staged name, created exclusively (or a spare file written over,
// staged_result::create). Where the platform can, its writing out to the disk is started at once
// and waited for when the result is put in place, with the other files' (staged to be flushed at
// commit), so that the disk writes a frame's files side by side; elsewhere it is flushed as it is
// closed.
template <class T>
bool write_values(staged_result& staged, const std::string& path, int failure_code, const std::vector<T>& values) {
    constexpr bool behind = platform::writeback_behind;
    const auto size = static_cast<long long>(values.size() * sizeof(T));
    platform::file_handle file = staged.create(path, failure_code, behind, size);
    if (!file) return false;
    const bool written = platform::write_file(file.get(), values.data(), values.size() * sizeof(T));
    if (written && behind) platform::start_writeback(file.get());
    return file.close(!behind) && written;
}

// A file the host wrote for the result, moved to its staged name beside the others (dropped when
// there is none).
bool hand_over(staged_result& staged, std::string& written, const std::string& path) {
    if (written.empty()) {
        staged.drop(path);
        return true;
    }
    const std::string staged_path = staged.stage(path, kept_header_failed, true);
    if (!platform::replace_file(written.c_str(), staged_path.c_str())) return false;
    written.clear();
    platform::start_writeback(staged_path.c_str());
    return true;
}

int write_staged(held_result& held, staged_result& staged) {
    if (!staged.begin()) return kept_header_failed;
    const companion_paths files = companion_names(held.header.c_str());
    // The host's files first: the disk writes them while the binaries are written.
    if (!hand_over(staged, held.camera_written, files.camera_file)) return kept_header_failed;
    if (!hand_over(staged, held.bitmap_written, files.bitmap_file)) return kept_header_failed;
    if (!write_values(staged, files.z_file, kept_z_failed, held.z)) return kept_z_failed;
    if (!write_values(staged, files.image_file, kept_image_failed, held.pixels)) return kept_image_failed;
    if (held.values.real_color != 1)
        staged.drop(files.real_color_file);
    else if (!write_values(staged, files.real_color_file, kept_header_failed, held.real_color))
        return kept_header_failed;
    return kept_written;
}

int take_files(host_interface* host, held_result& held) {
    const companion_paths files = companion_names(held.header.c_str());
    window_image taken;
    if (take_window_image(host, false, taken) != kept_written) return kept_nothing;
    if (!staged_result(held.header).fits()) return kept_header_failed;
    const std::string token = platform::new_write_token();
    // Announced before the host writes anything under the token.
    held.presence = std::make_shared<folder_lock>(folder_of(held.header));
    if (!announce_writer(*held.presence, token)) return kept_header_failed;
    held.presence_token = token;
    fill_header(taken.scene.get(), taken.width, taken.height, taken.real_color, held.values);

    if (ref_ptr<camera_interface> camera{taken.scene->get_camera()}) {
        held.camera_written = host_temporary_name(files.camera_file, token);
        if (save_camera_record(host, camera.get(), held.camera_written, files.camera_file) != kept_written)
            return kept_header_failed;
    }

    const size_t count = pixel_count(taken.width, taken.height);
    const pixel_rect all{0, 0, taken.width, taken.height};
    held.z.resize(count);
    taken.image->get_z_block(all, held.z.data());
    held.pixels.assign(count, pixel_rgba{0, 0, 0, 0});
    taken.image->get_pixel_block(all, held.pixels.data());
    if (taken.real_color == 1) {
        held.real_color.resize(count);
        taken.image->get_real_color_block(all, held.real_color.data());
    }

    if (!taken.bitmap) {
        report_no_bitmap(host);
        return kept_written;
    }
    held.bitmap_written = host_temporary_name(files.bitmap_file, token);
    // Without its bitmap the result is stored all the same (an older bitmap does not stay).
    if (!save_color_bitmap(host, taken, held.bitmap_written, files.bitmap_file)) {
        platform::remove_file(held.bitmap_written.c_str());
        held.bitmap_written.clear();
    }
    return kept_written;
}

} // namespace

int take_result(host_interface* host, const char* header_pattern, int frame, held_result& held) {
    discard_taken(held);
    held.frame = frame;
    held.header = header_path_from_pattern(header_pattern, frame);
    held.values = result_header{};
    held.error = nullptr;
    held.cause.clear();
    platform::clear_file_failure();
    try {
        const int taken = take_files(host, held);
        if (taken != kept_written) discard_taken(held);
        return taken;
    } catch (...) {
        discard_taken(held);
        throw;
    }
}

int store_result(held_result& held) {
    int written = kept_header_failed;
    {
        staged_result staged(held.header);
        written = write_held_files(held, staged);
        if (written == kept_written) written = put_staged_in_place(staged, held.values, held.cause);
    } // the temporaries not put in place go with it
    discard_taken(held);
    return written;
}

int write_held_files(held_result& held, staged_result& staged) {
    platform::clear_file_failure();
    const int written = write_staged(held, staged);
    if (written != kept_written) held.cause = saving_cause_line();
    return written;
}

int put_staged_in_place(staged_result& staged, const result_header& values, std::string& cause) {
    platform::clear_file_failure();
    const int written = staged.commit(header_text(values), kept_header_failed);
    if (written != kept_written) cause = saving_cause_line();
    return written;
}

void discard_taken(held_result& held) {
    for (std::string* written : {&held.camera_written, &held.bitmap_written}) {
        if (!written->empty()) platform::remove_file(written->c_str());
        written->clear();
    }
    if (held.presence) held.presence->withdraw(held.presence_token);
    held.presence.reset();
    held.presence_token.clear();
}

void read_result(const char* header_pattern, int frame, held_result& held) {
    held.frame = frame;
    held.header = header_path_from_pattern(header_pattern, frame);
    held.opened = false;
    held.error = nullptr;
    result_read_lock reading(held.header);
    held.state = examine_stored_frame(held.header, held.values, held.damaged);
    if (held.state != stored_state::whole) return;

    const companion_paths files = companion_names(held.header.c_str());
    const bool real_color = held.values.real_color == 1;
    platform::file_handle z_file = platform::file_handle::adopt(platform::open_regular_file(files.z_file.c_str(), "rb"));
    platform::file_handle image_file = platform::file_handle::adopt(platform::open_regular_file(files.image_file.c_str(), "rb"));
    platform::file_handle real_color_file;
    if (real_color) real_color_file = platform::file_handle::adopt(platform::open_regular_file(files.real_color_file.c_str(), "rb"));
    if (!z_file || !image_file || (real_color && !real_color_file)) return;

    const size_t count = pixel_count(held.values.width, held.values.height);
    read_whole(z_file, files.z_file, held.z, count);
    read_whole(image_file, files.image_file, held.pixels, count);
    if (real_color) read_whole(real_color_file, files.real_color_file, held.real_color, count);
    held.opened = true;
}

bool put_result(host_interface* host, held_result& held, bool name_frame_in_message) {
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene || !scene->is_scene_available()) return false;
    if (held.error) std::rethrow_exception(held.error);
    report_stored_frame(host, held.state, held.frame, name_frame_in_message, held.damaged);
    if (held.state != stored_state::whole) return false;
    return show_stored_result(host, scene.get(), held.values, [&](image_interface* image, bool real_color, int width,
                                                                  int height) {
        const size_t count = pixel_count(width, height);
        if (!held.opened || held.z.size() != count) return false;
        const pixel_rect all{0, 0, width, height};
        image->set_z_block(all, held.z.data());
        image->set_pixel_block(all, held.pixels.data());
        if (real_color) image->set_real_color_block(all, held.real_color.data());
        return true;
    });
}

} // namespace tolvex
