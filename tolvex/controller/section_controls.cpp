// The controls of the window's second row and of the six section rows.
#include <algorithm>
#include <cstring>
#include <string>

#include "controller/section_controls.h"
#include "controller/handler_guard.h"
#include "controller/window_component.h"
#include "core/window_view.h"
#include "commands/effector_run.h"
#include "platform/platform.h"
#include "results/camera.h"
#include "commands/compare.h"
#include "commands/frame_check.h"
#include "commands/reload.h"
#include "commands/render_command.h"
#include "commands/save_copy.h"
#include "settings/controller_settings.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// Answers clicks on the second-row and section buttons. Apart from the handler that only clears
// the running flag, each body runs inside run_handler, and those that need a scene return quietly
// when there is none. The handlers themselves deal with menu choices, labels and settings records,
// and pass the section number on to the command functions that do the heavy work. Settings are
// changed by reading the whole record, altering a few fields and writing it back, so the other
// fields survive.
constexpr int menu_restore_camera = 0;
// Both ranges hold five items, one for each other section, and have to stay equally long because
// compare items are mapped onto copy items. A choice outside the handled values, such as 1, does
// nothing.
constexpr int menu_first_copy = 2;
constexpr int menu_last_copy = 6;
constexpr int menu_first_compare = 7;
constexpr int menu_last_compare = 11;
constexpr int menu_check_frames = 12;

// The lookups by section can yield null, so callers may pass their result straight in.
void refresh_help(img_load_button_class* button) {
    if (button) refresh_result_help(button);
}

// The system folder picker on a 260-byte folder variable: unchanged on cancel.
void pick_folder(host_interface* host, char* folder) {
    char chosen[path_size + 2];
    // The picker gets a copy, so the caller's folder is overwritten only after a confirmed choice.
    // A plain pointer carries no array size, hence the explicit path_size: folder must have room
    // for that many bytes.
    copy_text(chosen, folder);
    if (platform::choose_folder(host->get_window_handle(), chosen)) copy_text(folder, path_size, chosen);
}

} // namespace

// Source section of the copy item k of section s's menu: the other sections in ascending order.
int copy_source_section(int section, int item) {
    // Skips the section itself by moving later ones up by one. For section 2, items 2 to 6 give n
    // = 0 to 4 and so sections 0, 1, 3, 4 and 5.
    const int n = item - menu_first_copy;
    return n < section ? n : n + 1;
}

// Shifts the item into the copy range so that both menus share one order: for section 2, item 9
// becomes copy item 4, which is section 3.
int compare_target_section(int section, int item) {
    return copy_source_section(section, item - menu_first_compare + menu_first_copy);
}

void but_change_button_class::handle() {
    run_handler([&] {
        // Steps through 0, 1, 2, 3 and back to 0. The new mode has to be set first, since the
        // width and height below are chosen from it.
        wide_mode = wide_mode + 1 > 3 ? 0 : wide_mode + 1;
        window->update_size_answers();
        // The window keeps its place, brought back on the screen below the host's title area; its
        // size follows the mode.
        window_rect rect{};
        services->get_window_frame_rect(rect);
        // Only the left and top edges are limited, to at least 0 and 20. Right and bottom are then
        // computed from the limited corner, so the size stays exact: a window at left -50 moves to
        // 0 and keeps its full width.
        rect.left = std::max(rect.left, 0);
        rect.top = std::max(rect.top, 20);
        const int u = window->size_unit;
        // Mode 0 is narrow and short, 1 wide and short, 2 wide and tall, 3 narrow and tall, so
        // each click changes just one dimension.
        const bool wide = wide_mode == 1 || wide_mode == 2;
        const bool tall = wide_mode == 2 || wide_mode == 3;
        rect.right = rect.left + (wide ? wide_width(u) : narrow_width(u));
        rect.bottom = rect.top + (tall ? tall_height(u) : short_height(u));
        services->set_window_rect(rect);
        services->refresh_window();
        write_preference();
    });
}

bool but_change_button_class::paint(const window_rect& rect) {
    // Becomes true only after the last drawing call, so an early return, as for a missing painter
    // interface, reports the face as not painted.
    bool painted = false;
    run_handler([&] {
        // A host that cannot draw on a control's face draws it itself.
        void* found = nullptr;
        if (services->QueryInterface(control_painter_iid, &found) != 0 || !found) return;
        ref_ptr<control_painter_interface> painter(static_cast<control_painter_interface*>(found));
        painter->set_color(id, 1.0f, 1.0f, 0.7f);
        // The fill comes before the text, which it would otherwise cover, and the colour is set
        // anew before each of the two.
        painter->fill_rect(id, {rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2});
        painter->set_color(id, 0.0f, 0.0f, 0.0f);
        painter->draw_text(id, "@", {rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4});
        painted = true;
    });
    return painted;
}

void reset_button_class::handle() { command_running = false; }

void simple_button_class::handle() {
    run_handler([&] {
        const int k = services->get_menu_choice(id);
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene) return;
        // Restoring, comparing and checking act at once; only the copy items further down ask the
        // user first, because they replace this section's settings and files.
        if (k == menu_restore_camera) {
            restore_camera(scene.get(), section);
            return;
        }
        if (k >= menu_first_compare && k <= menu_last_compare) {
            compare_sections(host_app, section, compare_target_section(section, k));
            return;
        }
        if (k == menu_check_frames) {
            check_section_frames(host_app, section);
            return;
        }
        if (k < menu_first_copy || k > menu_last_copy) return;
        const int source = copy_source_section(section, k);
        const bool ja = scene->is_japanese_mode();
        // Kept in a named string because the question below is formatted from its character
        // pointer.
        const std::string phrase = ja ? format_text("セクション%dから全てをコピー", source)
                                      : format_text("Copy from section %d", source);
        const std::string question = ja ? format_text("設定およびファイルを %s しても良いですか？", phrase.c_str())
                                        : format_text("May I %s ?", phrase.c_str());
        if (!scene->show_message_box(question.c_str(), true)) return;
        if (source != section) copy_section(host_app, source, section);
    });
}

void render_button_class::handle() {
    run_handler([&] {
        // A result of 0 is the only one that refreshes the help; otherwise the old text stays.
        if (render_section(host, section) == 0) refresh_help(show_effected_button(section));
    });
}

void img_exe_button_class::handle() {
    run_handler([&] {
        // Handed to run_effectors to report on the movie file during the run. It captures this
        // handler's locals by reference, so it must not be called after the handler returns. The
        // button is looked up on each call and may be absent.
        const auto refresh_movie = [&](movie_button_change change, bool japanese) {
            file_button_class* button = section_movie_buttons[section];
            if (!button) return;
            if (change == movie_button_change::new_file) {
                refresh_movie_button(host, button, section_movie_path[section]);
                return;
            }
            button->services->set_control_label(button->id, tr(japanese, "Creating movie file", "ムービーファイル作成中"));
            button->services->refresh_control(button->id);
        };
        if (run_effectors(host, section, refresh_movie) == 0) refresh_help(show_effected_button(section));
    });
}

void img_load_button_class::handle() {
    run_handler([&] {
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene || !host_app) return;
        reload_result(host_app, pattern, settings_id);
    });
}

void img_save_button_class::handle() {
    run_handler([&] {
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene || !host_app) return;
        save_section_image(host_app, kept_pattern, reload_help, settings_id, section);
    });
}

void file_button_class::handle() {
    run_handler([&] {
        ref_ptr<scene_interface> scene = current_scene(host);
        if (!scene) return;
        // Shown while the dialog is open; refresh_movie_button replaces it afterwards, whether or
        // not a file was chosen.
        services->set_control_label(id, tr(scene->is_japanese_mode(), "selecting file", "ファイル選択中"));
        services->refresh_control(id);
        choose_movie_file(path);
        refresh_movie_button(host, this, path);
        // Starts from initial values, so the record is complete even where the scene holds nothing
        // stored for this settings_id.
        section_settings_record record = initial_section_record(scene.get());
        read_section_record(scene.get(), record, settings_id);
        record.specify_movie_file = true;
        copy_text(record.movie_file, path);
        write_section_record(scene.get(), record, settings_id);
    });
}

void work_folder_button_class::handle() {
    run_handler([&] {
        ref_ptr<scene_interface> scene = current_scene(host);
        if (!scene) return;
        const bool ja = scene->is_japanese_mode();
        // A negative section marks the default folder button, which belongs to the whole scene;
        // the other buttons edit their own section's record.
        if (section < 0) {
            effector_selection_record record = initial_effector_record(scene.get());
            read_controller_settings(scene.get(), record, controller_settings_id);
            // The default folder can be picked only when the settings ask for one, so the check
            // comes before the label changes and the dialog opens.
            if (!record.specify_work_folder) {
                scene->show_message_box(tr(ja, "Must check [Specify work folder] in setting",
                                           "「デフォルト設定」で「ワークフォルダを指定」にチェックしていません"),
                                        false);
                return;
            }
            services->set_control_label(id, tr(ja, "selecting folder", "フォルダ選択中"));
            services->refresh_control(id);
            pick_folder(host, folder);
            refresh_folder_button(this);
            services->refresh_control(id);
            copy_text(record.record_folder, folder);
            write_controller_settings(scene.get(), record, controller_settings_id);
            keep_scene_default_folder(scene.get(), true, folder);
            // Sections may take their folder from the scene default, so their buttons are shown
            // again once the new default is both stored and kept.
            show_section_paths(scene.get());
            return;
        }
        section_settings_record record = initial_section_record(scene.get());
        read_section_record(scene.get(), record, settings_id);
        record.specify_work_folder = true;
        services->set_control_label(id, tr(ja, "selecting folder", "フォルダ選択中"));
        services->refresh_control(id);
        pick_folder(host, folder);
        copy_text(record.work_folder, folder);
        show_section_paths(record, section);
        services->refresh_control(id);
        write_section_record(scene.get(), record, settings_id);
        // Done after the record is written, so help texts that look at the scene's settings find
        // the new folder.
        refresh_help(reload_kept_button(section));
        refresh_help(show_effected_button(section));
    });
}

} // namespace tolvex
