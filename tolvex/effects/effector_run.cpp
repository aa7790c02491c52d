/*
 * Runs a section's chosen effectors over its kept frames and writes effected results, a movie, or
 * both. run_effectors makes the checks that can refuse the run, effect_checked_frames loads the
 * chain and opens the movie, and effect_frames loops over the frames. The first frame number
 * carries the chosen action through all three: 0 or more is a frame, -1 effects all frames, -2
 * makes a movie from effected results and -3 one from kept results. command_running is shared
 * state: it is set for the length of the run, and clearing it stops the loop.
 */
#include "effects/effector_run.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "effects/pending_movie.h"
#include "platform/fault_guard.h"
#include "platform/platform.h"
#include "results/camera.h"
#include "results/kept_result.h"
#include "results/render_command.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

bool any_slot_holds_effector(const effector_selection_record& effectors) {
    for (int slot = 0; slot < slot_count; ++slot)
        if (slot_holds_effector(effectors, slot)) return true;
    return false;
}

// The frames chosen for an animation run must be kept.
bool chosen_frames_kept(scene_interface* scene, const char* kept_pattern, const frame_selection& frames,
                        int total_frames, bool ja) {
    // Shared by the single frame and the range below; a range stops at its first missing frame, so
    // the box appears once.
    const char* specified = tr(ja, "Specified frames are not rendered yet.",
                               "指定フレームのレンダリング結果が存在しません。レンダリングされていないようです。");
    // A negative first frame is an action on the whole animation, so all frames are needed and
    // last_frame is not looked at.
    if (frames.first_frame < 0) {
        if (check_kept_frames(scene, kept_pattern, total_frames)) return true;
        scene->show_message_box(tr(ja, "All frames are not rendered yet.",
                                   "全てのフレームのレンダリング結果が存在しません。レンダリングされていないようです。"),
                                false);
        return false;
    }
    // A last frame of -1 means the first frame alone. The minus sign asks check_kept_frames for
    // one frame instead of a count: frame 5 is passed as -5, while frame 4 of a count would be
    // passed as part of 5.
    if (frames.last_frame == -1) {
        if (check_kept_frames(scene, kept_pattern, -frames.first_frame)) return true;
        scene->show_message_box(specified, false);
        return false;
    }
    for (int f = frames.first_frame; f <= frames.last_frame; ++f) {
        if (!check_kept_frames(scene, kept_pattern, -f)) {
            scene->show_message_box(specified, false);
            return false;
        }
    }
    return true;
}

// Still-picture runs ask when the camera moved since frame 0 was rendered.
bool still_camera_confirmed(scene_interface* scene, const char* kept_pattern, bool ja, bool& header_read) {
    result_header stored;
    identity_matrix(stored.camera);
    std::string frame0 = header_path_from_pattern(kept_pattern, 0);
    header_read = read_result_header(frame0.c_str(), stored);
    // Without a readable header for frame 0 there is no camera to compare and no picture to
    // effect, so the run is refused before any question.
    if (!header_read) return false;
    float current[16];
    scene->get_camera_matrix(current);
    if (!warn_camera_at_rendering || !camera_differs(stored.camera, current)) return true;
    return scene->show_message_box(
        tr(ja, "Differ now camera setting to camera setting at rendering. Do you contnue?",
           "現在のカメラ設定(視点の位置等)がレンダリング時のと異なっているようです。強行しますか？"),
        true);
}

// Every effector of the chain, in slot order, loaded.
void load_chain(pb_Loaded_PLUGIN& list, const effector_selection_record& effectors) {
    append_effector_chain(list, effectors);
    for (uint32_t r = 0; r < list.get_count(); ++r) list.load(r);
}

// Gives every effector its settings; false when one has none (each such one is named in a box).
bool prepare_chain(scene_interface* scene, pb_Loaded_PLUGIN& list) {
    // An empty list counts as prepared. The movie-only actions -2 and -3 rely on this, as they
    // load no effectors. A failure does not end the loop, so one run names all the effectors that
    // still need settings.
    bool all_prepared = true;
    for (uint32_t r = 0; r < list.get_count(); ++r) {
        bool prepared = false;
        prepared = list.prepare_effect_any(r);
        if (!prepared) {
            std::string text = format_text("[%s] のエフェクタ設定が行われていません", list.record_at(r)->name);
            scene->show_message_box(text.c_str(), false);
            all_prepared = false;
        }
    }
    return all_prepared;
}

// Calls in list order and does not look at command_running; the loops in effect_frames that must
// stop midway are written out instead.
template <class F>
void for_each_effector(pb_Loaded_PLUGIN& list, F&& call) {
    for (uint32_t r = 0; r < list.get_count(); ++r) call(r);
}

std::string movie_not_made(const char* path, bool ja) {
    return format_text(tr(ja, "Cannot create movie file %s", "ムービーファイル %s を作成できません。"), path);
}

// The run after its checks: every effector gets its settings before the movie is begun, so that a
// run that cannot go on leaves the section's movie as it was; the new movie replaces it only when
// every frame went into it.
int effect_checked_frames(host_interface* host, scene_interface* scene, rendering_interface* rendering, int section,
                          const effector_selection_record& effectors, section_settings_record& record,
                          const effect_request& request, const char* kept_pattern, const char* effected_pattern,
                          const movie_button_refresh& refresh_movie) {
    const bool ja = scene->is_japanese_mode();
    const bool animation = record.settings.mode == 1;
    const int first_frame = request.frames.first_frame;
    char movie_path[path_size] = {};
    bool new_movie_picked = false;
    bool movie_failed = false;
    int looped = 0;
    // Must be set before effect_frames, whose loop runs no frame while it is false. It is cleared
    // at the end of this function, or by the handler in run_effectors if something after the inner
    // catch throws.
    command_running = true;
    try {
        pb_Loaded_PLUGIN chain(host);
        // Actions -2 and -3 only put stored frames into a movie, so their chain stays empty and
        // the effector loops in effect_frames do nothing.
        if (first_frame >= -1) load_chain(chain, effectors);
        if (prepare_chain(scene, chain)) {
            std::optional<pending_movie> movie;
            // A still picture also arrives with -1, so the animation test is needed to keep it
            // from opening a movie. A chosen frame or range makes none either.
            if (animation && first_frame < 0) {
                copy_text(movie_path, section_movie_file(record, section).c_str());
                if (request.new_movie_file) {
                    // The user picks the movie file; the section's movie button says so meanwhile.
                    refresh_movie(movie_button_change::choosing_file, ja);
                    choose_movie_file(movie_path);
                    // Changes the record in memory only; it is written to the scene after the run,
                    // together with the section's shown path.
                    copy_text(record.movie_file, movie_path);
                    new_movie_picked = true;
                }
                movie.emplace(rendering, movie_path, request.new_movie_file, effectors.settings.frame_rate);
                if (!movie->is_open()) {
                    scene->show_message_box(movie_not_made(movie_path, ja).c_str(), false);
                    movie_failed = true;
                }
            }
            if (!movie_failed) {
                ref_ptr<progress_dialog_interface> progress;
                if (request.show_progress) {
                    progress.reset(scene->create_progress_dialog(
                        animation ? "Creating Animation...(TOLVEX)" : "Execute Effector...(TOLVEX)"));
                    // One step more than the frames: effect_frames sets position i + 1 when it
                    // starts a frame, so the last of 10 frames stands at 10 of 11 while it is
                    // still being worked on.
                    if (progress) progress->set_range(0, (animation ? record.settings.total_frames : 1) + 1);
                }
                looped = effect_frames(host, scene, rendering, progress.get(), chain, record, first_frame,
                                       request.frames.last_frame, kept_pattern, effected_pattern,
                                       result_help_buffers[effected_index_base + section]);
            }
            // A reset clears command_running: the stopped run's movie is not complete.
            const bool complete = looped == 0 && command_running;
            // finish is called on an open movie in either case, with false for a run that failed
            // or was stopped. Its own failure is reported only for a complete run, because an
            // incomplete one has no movie to announce.
            if (movie && movie->is_open() && !movie->finish(complete) && complete) {
                scene->message(movie_not_made(movie_path, ja).c_str());
                movie_failed = true;
            }
        }
    } catch (...) {
        scene->message(tr(ja, "Aborted(TOLVEX)", "強制終了(TOLVEX)"));
    }
    // Reached after a failed movie or an abort as well, so a path the user picked is remembered in
    // either case. The record, the shown path and the button are brought in line here.
    if (new_movie_picked) {
        record.specify_movie_file = true;
        write_section_record(scene, record, section_record_id_base + section);
        copy_text(section_movie_path[section], movie_path);
        refresh_movie(movie_button_change::new_file, ja);
    }
    command_running = false;
    return (looped != 0 || movie_failed) ? -1 : 0;
}

} // namespace

// Empty slots and positions outside the list are left out, so record numbers can be lower than
// slot numbers: with only slots 0 and 2 filled, slot 2 becomes record 1.
void append_effector_chain(pb_Loaded_PLUGIN& list, const effector_selection_record& effectors) {
    if (!effector_list_ref) return;
    for (int slot = 0; slot < slot_count; ++slot) {
        if (!slot_holds_effector(effectors, slot)) continue;
        // Slot positions count from 1, so position 3 is record 2. A position of 0 wraps to
        // 4294967295 and is dropped by the range test below, as is a position the list no longer
        // reaches.
        uint32_t position = static_cast<uint32_t>(effectors.slot_position[slot] - 1);
        if (position >= effector_list_ref->get_count()) continue;
        const id_record* entry = effector_list_ref->record_at(position);
        list.append(effector_iid, entry->plugin_id, entry->index, *effector_list_ref);
    }
}

// Turns the dialog's answers into one request. Without a dialog, or when it is cancelled, the
// untouched request goes back, and run_effectors tells it by a first frame of -100.
effect_request ask_effect_frames(scene_interface* scene, int total_frames) {
    effect_request cancelled;
    const bool ja = scene->is_japanese_mode();
    ref_ptr<dialog_interface> dialog(scene->create_dialog(0));
    if (!dialog) return cancelled;
    dialog->set_title(tr(ja, "Input Frame number for effectoring", "エフェクト処理したいフレーム番号を入力"));
    dialog->append_item(0, dialog_item_kind::choice,
                        tr(ja,
                           "Action/Effectoring specified frame only/Effectoring all frames and make movie file/"
                           "Make effectored movie file/Make non-effectored movie file",
                           "動作/指定したフレームのエフェクタ処理のみ/全フレームエフェクタ処理後ムービー作成/"
                           "エフェクタ後のムービー作成のみ/エフェクタ前のムービー作成のみ"));
    // Takes item ids 1 and 2 for the first and last frame, which is why the check boxes start at
    // 3. The reads after ask depend on the same ids.
    append_frame_range_items(dialog.get(), 1, total_frames, ja);
    dialog->append_item(3, dialog_item_kind::check_box, tr(ja, "Specify new movie file", "新規ムービーファイルを指定"));
    dialog->append_item(4, dialog_item_kind::check_box, tr(ja, "Display progress dialog", "途中経過ダイアログを表示"));
    dialog->set_int(1, 0);
    // -1 stands for no last frame: only the first frame is effected.
    dialog->set_int(2, -1);
    if (!dialog->ask()) return cancelled;

    effect_request chosen;
    int action = 0;
    chosen.frames = {0, -1};
    dialog->get_choice(0, action);
    dialog->get_int(1, chosen.frames.first_frame);
    dialog->get_int(2, chosen.frames.last_frame);
    dialog->get_bool(3, chosen.new_movie_file);
    dialog->get_bool(4, chosen.show_progress);
    // effect_frames jumps straight to a single first frame without testing it against the frame
    // count, so the number has to be brought into range here.
    chosen.frames.first_frame = clamp_start_frame(chosen.frames.first_frame, total_frames);
    // Replaces the typed frame with the action's code, so choice 2 gives -2, and choice 0 keeps
    // the frame. It must follow the clamping, which works on frame numbers and not on codes. A
    // typed last frame may stay, as it is ignored when the first is negative.
    if (action >= 1 && action <= 3) chosen.frames.first_frame = -action;
    return chosen;
}

// A positive n asks for frames 0 to n - 1 with all their files; 0 or less asks for frame -n alone,
// by its header and image size. So 4 tests frames 0 to 3, and -4 tests frame 4.
bool check_kept_frames(scene_interface* scene, const char* pattern, int n) {
    if (!scene->is_scene_available()) return false;
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) {
        scene->message("error no rendering interface");
        return false;
    }
    result_header header;
    identity_matrix(header.camera);
    std::string path = header_path_from_pattern(pattern, n < 0 ? -n : 0);
    if (!read_result_header(path.c_str(), header))
        return false;
    int real_color = header.real_color;
    int used_width = 0, used_height = 0;
    // Only this one header is read, so its size and real_color stand for all n frames; the loop
    // below tests just that the files exist.
    if (!prepare_image_window(scene, rendering.get(), header.width, header.height, real_color,
                              size_mismatch_policy::refuse, used_width, used_height))
        return false;
    if (n < 0) return true;
    for (int frame = 0; frame < n; ++frame) {
        std::string header_file = header_path_from_pattern(pattern, frame);
        companion_paths files = companion_names(header_file.c_str());
        if (!platform::file_exists(header_file.c_str()) || !platform::file_exists(files.z_file.c_str()) ||
            !platform::file_exists(files.image_file.c_str()))
            return false;
        // The real color file is required only when the first header says the frames have one.
        if (real_color == 1 && !platform::file_exists(files.real_color_file.c_str())) return false;
    }
    return true;
}

// Returns -1 when a frame cannot be loaded, other than a damaged one, or cannot be saved. A
// stopped run returns 0 like a finished one, so the caller must also look at command_running.
int effect_frames(host_interface* host, scene_interface* scene, rendering_interface* rendering,
                  progress_dialog_interface* progress, pb_Loaded_PLUGIN& effectors,
                  const section_settings_record& section, int first_frame, int last_frame,
                  const char* kept_pattern, const char* effected_pattern, char* help_text) {
    const bool animation = section.settings.mode == 1;
    // A still picture is one pass with frame 0, whatever total_frames says.
    const int frame_count = animation ? section.settings.total_frames : 1;
    const bool to_movie = animation && first_frame < 0;
    for (int i = 0; i < frame_count && command_running; ++i) {
        if (progress) progress->set_position(i + 1);
        // With first 4 and last -1, i jumps from 0 to 4 and the loop is left after that frame.
        // With 2 to 4, frames 0 and 1 and those above 4 are passed over. Negative codes skip this
        // block and take every frame.
        if (first_frame >= 0) {
            if (last_frame == -1)
                i = first_frame;
            else if (i < first_frame || i > last_frame)
                continue;
        }
        // Each effector hears of the frame before its image is loaded; frame_ready follows once
        // the image is there, and apply_effect comes last.
        for (uint32_t r = 0; r < effectors.get_count() && command_running; ++r)
            effectors.frame_begin(r);
        // Moves the scene to the frame before the effectors work on it. The movie-only actions
        // have no effectors and leave the scene where it is.
        if (animation && first_frame >= -1) scene->set_scene_frame(static_cast<float>(i));
        // A damaged frame is reported and left out; the run goes on with the next one.
        const load_answer loaded =
            load_kept_frame(host, first_frame == -2 ? effected_pattern : kept_pattern, i, animation);
        if (loaded == load_answer::damaged) {
            // A continue here would raise i only for the jump above to set it back to first_frame,
            // and the loop would never end.
            if (first_frame >= 0 && last_frame == -1) break;
            continue;
        }
        if (loaded != load_answer::shown) return -1;
        // Effectors that export this function learn the frame number before frame_ready; for the
        // others the pointer is null and they are passed over.
        for_each_effector(effectors, [&](uint32_t r) {
            auto hand_over = reinterpret_cast<set_current_frame_TOLVEX_fn>(
                effectors.get_function(r, "set_current_frame_TOLVEX"));
            if (hand_over) platform::call_foreign([&] { hand_over(i, 0); });
        });
        // A loop of its own, so that all effectors are ready before the first one changes the
        // image.
        for_each_effector(effectors, [&](uint32_t r) { effectors.frame_ready(r); });
        bool stopped = false;
        for (uint32_t r = 0; r < effectors.get_count() && !stopped; ++r) {
            effectors.apply_effect(r);
            stopped = !command_running;
        }
        // A frame whose chain was cut short is neither shown, added to the movie nor saved;
        // finish_effect still runs below.
        if (stopped) break;
        rendering->update_image_window();
        if (to_movie) rendering->add_movie_frame();
        // Action -2 has just read the effected results, and -3 would overwrite them with images no
        // effector has touched, so neither saves.
        if (first_frame != -2 && first_frame != -3) {
            result_header header;
            int written = write_kept_result(host, effected_pattern, i, false, header);
            result_help_text(help_text, header, true);
            if (written != kept_written) {
                scene->message(saving_error_line(written, true).c_str());
                return -1;
            }
        }
        // The single frame is done; going round again would jump back to it.
        if (first_frame >= 0 && last_frame == -1) break;
    }
    for_each_effector(effectors, [&](uint32_t r) { effectors.finish_effect(r); });
    return 0;
}

int run_effectors(host_interface* host, int section, const movie_button_refresh& refresh_movie) {
    ref_ptr<scene_interface> scene = command_scene(host, section);
    if (!scene) return -1;
    const bool ja = scene->is_japanese_mode();
    // Chosen before the try, so that the handler has its text without asking the host again.
    const char* aborted = tr(ja, "Aborted(TOLVEX)", "強制終了(TOLVEX)");
    try {
        if (!scene->is_scene_available()) return -1;
        ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
        if (!rendering) {
            scene->message("can not get rendering interface.");
            return -1;
        }
        effector_selection_record effectors = initial_effector_record(scene.get());
        if (!read_effector_record(scene.get(), effectors)) return 0;
        if (!any_slot_holds_effector(effectors)) {
            scene->show_message_box(tr(ja, "No selection Effector", "エフェクタが選択されていません"), false);
            return -1;
        }
        section_settings_record record = section_record(scene.get(), section);
        const std::string folder = section_folder(record);
        if (!platform::folder_exists(folder.c_str())) {
            scene->show_message_box(tr(ja, "Not found work folder.", "ワークフォルダが存在しません。処理を中止します。"), false);
            return -1;
        }
        char kept_pattern[path_size], effected_pattern[path_size];
        // Both patterns share the folder and differ only in the section's name pattern, so
        // effected results never replace the kept ones they are made from.
        join_pattern(kept_pattern, folder.c_str(), kept_name_pattern[section]);
        join_pattern(effected_pattern, folder.c_str(), effected_name_pattern[section]);

        effect_request request;
        const bool animation = record.settings.mode == 1;
        if (animation) {
            request = ask_effect_frames(scene.get(), record.settings.total_frames);
            if (request.frames.first_frame == -100) return -1;
            if (!chosen_frames_kept(scene.get(), kept_pattern, request.frames, record.settings.total_frames, ja))
                return -1;
        } else {
            // -1 makes the chain load; with mode other than 1 it means one pass over frame 0 and
            // no movie.
            request.frames = {-1, -1};
            bool header_read = false;
            if (!still_camera_confirmed(scene.get(), kept_pattern, ja, header_read)) return -1;
        }
        return effect_checked_frames(host, scene.get(), rendering.get(), section, effectors, record, request,
                                     kept_pattern, effected_pattern, refresh_movie);
    } catch (...) {
        // A host error outside the frame loop: the lock is released (a begun movie was ended and
        // its temporary removed on the way out).
        command_running = false;
        scene->message(aborted);
        return -1;
    }
}

} // namespace tolvex
