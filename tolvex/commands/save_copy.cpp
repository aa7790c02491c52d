#include "commands/save_copy.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/disk_space_check.h"
#include "core/window_view.h"
#include "platform/file_handle.h"
#include "platform/platform.h"
#include "results/kept_result.h"
#include "results/result_help.h"
#include "results/result_size.h"
#include "results/staged_result.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

bool valid_entry(int entry) {
    return (entry >= 0 && entry < section_count) ||
           (entry >= effected_index_base && entry < effected_index_base + section_count);
}

const char* entry_pattern(int entry) {
    return entry >= effected_index_base ? effected_name_pattern[entry - effected_index_base] : kept_name_pattern[entry];
}

// Copies a source file of the expected size into a new target file: `missing` when the source
// is no regular file of that size (reached without a link), `not_created` when the target cannot
// be written whole.
int copy_file(const std::string& source, const std::string& target, long long bytes, int missing, int not_created) {
    platform::file_handle from = platform::file_handle::adopt(platform::open_regular_file(source.c_str(), "rb"));
    if (!from || (bytes >= 0 && platform::regular_file_size(source.c_str()) != bytes)) return missing;
    platform::file_handle to(target.c_str(), "wbx");
    if (!to) return not_created;
    std::vector<char> buffer(1 << 16);
    bool copied = true;
    long long left = bytes;
    while (copied && (bytes < 0 || left > 0)) {
        const size_t want = bytes < 0 || left > static_cast<long long>(buffer.size()) ? buffer.size() : static_cast<size_t>(left);
        const size_t got = std::fread(buffer.data(), 1, want, from.get());
        if (got == 0) break;
        copied = platform::write_file(to.get(), buffer.data(), got);
        left -= static_cast<long long>(got);
    }
    if (bytes >= 0 && left != 0) copied = false;
    return to.close() && copied ? copy_done : not_created;
}

// The header's text as it is (text mode), bounded as the reader is; false when it is no regular file.
bool header_text_of(const std::string& path, std::string& text) {
    constexpr size_t largest = 32u << 20;
    platform::file_handle from = platform::file_handle::adopt(platform::open_regular_file(path.c_str(), "r"));
    if (!from) return false;
    std::vector<char> buffer(1 << 16);
    text.clear();
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), from.get())) > 0;) {
        text.append(buffer.data(), got);
        if (text.size() > largest) return false;
    }
    return true;
}

// The result's files into their staged copies: the binaries of the sizes its header gives, the
// camera record and the bitmap when the source has them (dropped at the target when not).
int copy_files(const result_header& stored, const std::string& source_header, const std::string& target_header,
               staged_result& staged, std::string& unreadable) {
    const companion_paths source = companion_names(source_header.c_str());
    const companion_paths target = companion_names(target_header.c_str());
    const long long pixels = static_cast<long long>(stored.width) * stored.height;
    const struct {
        const std::string &from, &to;
        long long bytes;
        int missing, not_created;
        bool wanted;
    } files[] = {
        {source.z_file, target.z_file, pixels * static_cast<long long>(sizeof(z_value)), copy_no_source_z,
         copy_target_z_failed, true},
        {source.image_file, target.image_file, pixels * static_cast<long long>(sizeof(pixel_rgba)), copy_no_source_image,
         copy_target_image_failed, true},
        {source.real_color_file, target.real_color_file, pixels * static_cast<long long>(sizeof(real_color_value)),
         copy_no_source_real_color, copy_target_real_color_failed, stored.real_color == 1},
        {source.camera_file, target.camera_file, -1, copy_target_header_failed, copy_target_header_failed, true},
        {source.bitmap_file, target.bitmap_file, -1, copy_target_header_failed, copy_target_header_failed, true},
    };
    for (const auto& f : files) {
        // A camera record or bitmap the source does not have (as a regular file) is none at the target.
        if (!f.wanted || (f.bytes < 0 && !platform::file_handle::adopt(platform::open_regular_file(f.from.c_str(), "rb")))) {
            staged.drop(f.to);
            continue;
        }
        if (const int code = copy_file(f.from, staged.stage(f.to, f.not_created), f.bytes, f.missing, f.not_created);
            code != copy_done) {
            if (code == f.missing && f.missing != f.not_created) unreadable = f.from;
            return code;
        }
    }
    return copy_done;
}

// The code of a source binary that does not fit its header.
int damaged_source_code(const std::string& binary, const companion_paths& source) {
    if (binary == source.z_file) return copy_no_source_z;
    if (binary == source.image_file) return copy_no_source_image;
    return copy_no_source_real_color;
}

// Help text of the result button at a result index, from frame 0 in folder.
void refresh_help_at(int index, const char* folder) {
    if (img_load_button_class* button = result_buttons[index]) {
        refresh_result_help(button);
        return;
    }
    build_result_help(folder, entry_pattern(index), result_help_buffers[index], index >= effected_index_base);
}

// Keeps the current image as a kept frame, its help text into help_text (null: none).
int keep_image(host_interface* host, const char* full_pattern, char* help_text, int frame) {
    result_header header;
    const int written = write_kept_result(host, full_pattern, frame, true, header);
    result_help_text(help_text, header, false);
    if (written > 0)
        if (const std::string cause = saving_cause_line(); !cause.empty()) host->message(cause.c_str());
    return written;
}

// Asks for a value of the save dialog; a value the host does not give keeps its default.
int choice_of(dialog_interface* dialog, int id) {
    int value = 0;
    dialog->get_choice(id, value);
    return value;
}
int integer_of(dialog_interface* dialog, int id) {
    int value = 0;
    dialog->get_int(id, value);
    return value;
}

} // namespace

int copy_result(host_interface* host, int source_entry, int source_frame, int target_entry, int target_frame) {
    if (!valid_entry(source_entry) || !valid_entry(target_entry)) return copy_no_source_header;
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene) return copy_no_source_header;

    const section_settings_record source_record = section_record(scene.get(), source_entry % effected_index_base);
    const section_settings_record target_record = section_record(scene.get(), target_entry % effected_index_base);
    const std::string source_header =
        header_path(section_folder(source_record).c_str(), entry_pattern(source_entry), source_frame);
    const std::string target_header =
        header_path(section_folder(target_record).c_str(), entry_pattern(target_entry), target_frame);
    // A result copied onto itself is already there.
    if (source_header == target_header) return copy_done;

    // The copy is put in place whole, header last, like a kept result, from a source checked as
    // the loader checks it and read while no writer puts it in place.
    platform::clear_file_failure();
    staged_result staged(target_header);
    int code = copy_done;
    std::string header_text;
    {
        result_read_lock reading(source_header);
        result_header stored;
        // Sizes from the header decide how much is copied: a header no image can have is no result.
        if (!read_result_header(source_header.c_str(), stored) || !valid_image_size(stored.width, stored.height) ||
            !header_text_of(source_header, header_text)) {
            host->message(source_header.c_str());
            return copy_no_source_header;
        }
        if (const std::string damaged = damaged_binary(source_header, stored); !damaged.empty()) {
            host->message(damaged_frame_text(source_frame, damaged, true).c_str());
            return damaged_source_code(damaged, companion_names(source_header.c_str()));
        }
        std::string unreadable;
        code = staged.begin() ? copy_files(stored, source_header, target_header, staged, unreadable)
                              : copy_target_header_failed;
        // a binary of the right size that is no regular file of its own (a link)
        if (!unreadable.empty()) {
            host->message(damaged_frame_text(source_frame, unreadable, true).c_str());
            return code;
        }
    }
    if (code == copy_done) code = staged.commit(header_text, copy_target_header_failed);
    if (code != copy_done) {
        if (const std::string cause = saving_cause_line(); !cause.empty()) host->message(cause.c_str());
        return code;
    }
    copy_text(result_help_buffers[target_entry], path_size, result_help_buffers[source_entry]);
    return copy_done;
}

namespace {

// The effected result of the target's frame copied from the source's, or removed when the source's
// cannot be copied: none stays that was made from another kept frame than the one copied.
void copy_effected_result(host_interface* host, scene_interface* scene, int source, int target, int frame) {
    if (copy_result(host, effected_index_base + source, frame, effected_index_base + target, frame) == copy_done) return;
    const section_settings_record record = section_record(scene, target);
    remove_result(header_path(section_folder(record).c_str(), effected_name_pattern[target], frame));
}

// The bytes copying the kept and effected results of frames 0 to frame_count - 1 of the source
// section writes: each result its header's frame size.
long long section_copy_bytes(const section_settings_record& source_record, int source, int frame_count) {
    const std::string folder = section_folder(source_record);
    long long bytes = 0;
    for (int f = 0; f < frame_count; ++f)
        for (const char* pattern : {kept_name_pattern[source], effected_name_pattern[source]}) {
            result_header stored;
            if (read_result_header(header_path(folder.c_str(), pattern, f).c_str(), stored))
                bytes += result_bytes(stored.width, stored.height, stored.real_color == 1);
        }
    return bytes;
}

} // namespace

void copy_section(host_interface* host, int source, int target) {
    if (source < 0 || source >= section_count || target < 0 || target >= section_count) return;
    host->message(format_text("copy_setting_and_files  sec %d to sec %d", source, target).c_str());
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene) return;
    const section_settings_record record = section_record(scene.get(), source);
    const int frame_count = record.settings.mode == 1 ? record.settings.total_frames : 1;
    // Nothing is written, the record included, when the user does not go on without the room.
    const long long bytes = section_copy_bytes(record, source, frame_count);
    if (!disk_space_confirmed(scene.get(), section_folder(record), bytes, host->is_japanese_mode())) return;
    write_section_record(scene.get(), record, section_record_id_base + target);
    show_section_paths(record, target);

    if (record.settings.mode == 1) {
        const int total_frames = record.settings.total_frames;
        ref_ptr<progress_dialog_interface> progress(
            scene->create_progress_dialog(tr(host->is_japanese_mode(), "Copying...", "コピー中・・・")));
        if (progress) progress->set_range(0, total_frames + 1);
        for (int f = 0; f < total_frames; ++f) {
            if (progress) progress->set_position(f + 1);
            copy_result(host, source, f, target, f);
            copy_effected_result(host, scene.get(), source, target, f);
        }
    } else {
        copy_result(host, source, 0, target, 0);
        copy_effected_result(host, scene.get(), source, target, 0);
    }

    const std::string folder_text = section_folder(record);
    const char* folder = folder_text.c_str();
    refresh_help_at(target, folder);
    refresh_help_at(effected_index_base + target, folder);
}

namespace {

// A refused answer of the save dialog: told in a box, and the command ends.
bool refuse(host_interface* host, bool ja, const char* english, const char* japanese) {
    host->show_message_box(tr(ja, english, japanese), false);
    return false;
}
const char* const bad_source_section_en = "Source Section Number is bad.";
const char* const bad_source_section_ja = "コピー元セクション番号が不正です。処理を中止しました。";
const char* const bad_destination_en = "Destination Frame Number is bad.";
const char* const bad_destination_ja = "保存先フレーム番号が不正です。処理を中止しました。";

// The answers of an animation section's save dialog.
struct animation_save_choice {
    int method = 0;
    int destination = 0;
    int source = 0;
    int source_frame = 0;
};

bool ask_animation_save(dialog_interface* dialog, int total_frames, bool ja, animation_save_choice& chosen) {
    dialog->append_item(0, dialog_item_kind::choice,
                        tr(ja, "Method/Save present image to Dest. Frame/Save present image to ALL Frames/Save "
                               "from Source Section to Dest. frame /Save ALL frames from Source Section",
                               "保存方法/現在の画像を指定したフレームに保存する/現在の画像を全てのフレームに保存す"
                               "る/他のセクションの指定したフレームからコピーする/他のセクションの全フレームからコ"
                               "ピーする"));
    dialog->append_item(
        1, dialog_item_kind::integer,
        format_text(tr(ja, "Destination Frame Number(0-%d)", "保存先フレーム番号(0-%d)"), total_frames - 1).c_str());
    dialog->append_item(2, dialog_item_kind::choice,
                        tr(ja, "Source Section Number/0/1/2/3/4/5", "コピー元セクション番号/0/1/2/3/4/5"));
    dialog->append_item(3, dialog_item_kind::integer, tr(ja, "Source Frame Number", "コピー元フレーム番号"));
    dialog->finish_items();
    if (!dialog->ask()) return false;
    chosen.method = choice_of(dialog, 0);
    chosen.destination = integer_of(dialog, 1);
    chosen.source = choice_of(dialog, 2);
    chosen.source_frame = integer_of(dialog, 3);
    return true;
}

// An animation section: the current image kept at one frame or at all, or frames copied from
// another section. false when the dialog is cancelled or an answer refused; last_written is the
// answer of the last keeping.
bool save_animation_image(host_interface* host, bool ja, scene_interface* scene, dialog_interface* dialog,
                          int total_frames, const char* full_pattern, char* help_text, int section, int& last_written) {
    animation_save_choice c;
    if (!ask_animation_save(dialog, total_frames, ja, c)) return false;
    const bool destination_ok = c.destination >= 0 && c.destination < total_frames;
    const bool source_ok = c.source >= 0 && c.source < section_count && c.source != section;
    switch (c.method) {
    case 0:
        if (!destination_ok) return refuse(host, ja, bad_destination_en, bad_destination_ja);
        last_written = keep_image(host, full_pattern, help_text, c.destination);
        return true;
    case 1:
        // The first frame not kept ends the run: without an image in the window every frame would
        // show the writer's box again.
        for (int frame = 0; frame < total_frames; ++frame) {
            last_written = keep_image(host, full_pattern, help_text, frame);
            if (last_written != kept_written) break;
        }
        return true;
    case 2: {
        if (!destination_ok) return refuse(host, ja, bad_destination_en, bad_destination_ja);
        if (!source_ok) return refuse(host, ja, bad_source_section_en, bad_source_section_ja);
        const section_settings_record source_record = section_record(scene, c.source);
        if (c.source_frame < 0 || c.source_frame >= source_record.settings.total_frames)
            return refuse(host, ja, "Source Frame Number is bad.", "コピー元フレーム番号が不正です。処理を中止しました。");
        copy_result(host, c.source, c.source_frame, section, c.destination);
        return true;
    }
    case 3:
        if (!source_ok) return refuse(host, ja, bad_source_section_en, bad_source_section_ja);
        for (int frame = 0; frame < total_frames; ++frame) copy_result(host, c.source, frame, section, frame);
        return true;
    default:
        return false;
    }
}

// A still-picture section: the current image kept, or frame 0 copied from another section.
// Answers as save_animation_image.
bool save_still_image(host_interface* host, bool ja, dialog_interface* dialog, const char* full_pattern,
                      char* help_text, int section, int& last_written) {
    dialog->append_item(0, dialog_item_kind::choice,
                        tr(ja, "Method/Save present image/Save from other section",
                               "保存方法/現在の画像を保存する/他のセクションからコピーする"));
    dialog->append_item(1, dialog_item_kind::choice,
                        tr(ja, "Source Section Number/0/1/2/3/4/5", "コピー元セクション番号/0/1/2/3/4/5"));
    dialog->finish_items();
    if (!dialog->ask()) return false;
    const int method = choice_of(dialog, 0);
    const int source = choice_of(dialog, 1);
    if (method == 1) {
        if (source == section)
            return refuse(host, ja, "Entry section number is equal to selected section number.",
                          "同一セクション番号を指定しています。処理を中止しました。");
        if (source < 0 || source >= section_count) return refuse(host, ja, bad_source_section_en, bad_source_section_ja);
        copy_result(host, source, 0, section, 0);
        return true;
    }
    if (method != 0) return false;
    last_written = keep_image(host, full_pattern, help_text, 0);
    return true;
}

} // namespace

bool save_section_image(host_interface* host, const char* pattern, char* help_text, int record_id, int section) {
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene || !scene->is_scene_available()) return false;
    if (section < 0 || section >= section_count) return false;
    const bool ja = host->is_japanese_mode();

    section_settings_record record = initial_section_record(scene.get(), section);
    read_section_record(scene.get(), record, record_id);
    const std::string folder_text = section_folder(record);
    const char* folder = folder_text.c_str();
    if (!platform::folder_exists(folder)) {
        host->show_message_box(missing_folder_box(ja, folder_text).c_str(), false);
        return false;
    }
    char full_pattern[path_size];
    join_pattern(full_pattern, folder, pattern);

    int last_written = 0;
    ref_ptr<dialog_interface> dialog(scene->create_dialog(0));
    if (!dialog) return false;
    dialog->set_title(tr(ja, "Saving rendering image", "レンダリング画像の保存"));
    const bool saved = record.settings.mode == 1
                           ? save_animation_image(host, ja, scene.get(), dialog.get(), record.settings.total_frames,
                                                  full_pattern, help_text, section, last_written)
                           : save_still_image(host, ja, dialog.get(), full_pattern, help_text, section, last_written);
    if (!saved) return false;

    if (last_written > 0) {
        if (help_text) std::memset(help_text, 0, 256);
        return false;
    }
    if (result_buttons[section])
        refresh_result_help(result_buttons[section]);
    else
        build_result_help(folder, pattern, help_text, false);
    return true;
}

} // namespace tolvex
