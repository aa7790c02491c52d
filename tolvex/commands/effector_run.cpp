#include "commands/effector_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "commands/disk_space_check.h"
#include "commands/frame_check.h"
#include "core/command_lock.h"
#include "effects/chain_digest.h"
#include "effects/pending_movie.h"
#include "platform/call_fault.h"
#include "platform/fault_guard.h"
#include "platform/platform.h"
#include "registry/effector_slot.h"
#include "results/camera.h"
#include "results/folder_lock.h"
#include "results/frame_state.h"
#include "results/kept_result.h"
#include "results/result_worker.h"
#include "results/result_help.h"
#include "results/result_size.h"
#include "commands/frame_check.h"
#include "commands/render_command.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

bool any_slot_holds_effector(const effector_selection_record& effectors) {
    for (int slot = 0; slot < slot_count; ++slot)
        if (slot_effector(effectors, slot)) return true;
    return false;
}

// One line for each slot whose plug-in is not installed: the run goes on without it.
void report_skipped_slots(scene_interface* scene, const effector_selection_record& effectors, bool ja) {
    for (int slot = 0; slot < slot_count; ++slot)
        if (slot_not_installed(effectors, slot))
            scene->message(skipped_slot_line(slot, effectors.slot_plugin_id[slot], ja).c_str());
}

// The frames chosen for an animation run must be kept under pattern.
bool chosen_frames_kept(scene_interface* scene, const char* pattern, const frame_selection& frames,
                        int total_frames, bool ja) {
    const char* specified = tr(ja, "Specified frames are not rendered yet.",
                               "指定フレームのレンダリング結果が存在しません。レンダリングされていないようです。");
    if (frames.first_frame < 0 && !frames.needing_only()) {
        if (check_kept_frames(scene, pattern, total_frames)) return true;
        scene->show_message_box(tr(ja, "All frames are not rendered yet.",
                                   "全てのフレームのレンダリング結果が存在しません。レンダリングされていないようです。"),
                                false);
        return false;
    }
    if (frames.single()) {
        if (check_kept_frames(scene, pattern, -frames.first_frame)) return true;
        scene->show_message_box(specified, false);
        return false;
    }
    // A range, or the frames that need it.
    const int first = frames.needing_only() ? 0 : frames.first_frame;
    const int last = frames.needing_only() ? total_frames - 1 : frames.last_frame;
    for (int f = first; f <= last; ++f) {
        if (frames.needs(f) && !check_kept_frames(scene, pattern, -f)) {
            scene->show_message_box(specified, false);
            return false;
        }
    }
    return true;
}

// Still-picture runs need frame 0's header, and ask when the camera moved since it was rendered.
bool still_camera_confirmed(scene_interface* scene, const char* kept_pattern, bool ja) {
    result_header stored;
    identity_matrix(stored.camera);
    const std::string header = header_path_from_pattern(kept_pattern, 0);
    if (!read_result_header(header.c_str(), stored)) {
        const std::string text = format_text(tr(ja, "The rendering of this scene is not done yet: %s cannot be read.",
                                                "このシーンはレンダリングされていません。%s を読み込めません。"),
                                             header.c_str());
        scene->message(text.c_str());
        scene->show_message_box(text.c_str(), false);
        return false;
    }
    float current[16];
    scene->get_camera_matrix(current);
    if (!warn_camera_at_rendering || !camera_differs(stored.camera, current)) return true;
    return scene->show_message_box(
        tr(ja, "Differ now camera setting to camera setting at rendering. Do you contnue?",
           "現在のカメラ設定(視点の位置等)がレンダリング時のと異なっているようです。強行しますか？"),
        true);
}

// Every installed effector of the chain, in slot order, loaded.
void load_chain(scene_interface* scene, pb_Loaded_PLUGIN& list, const effector_selection_record& effectors, bool ja) {
    report_skipped_slots(scene, effectors, ja);
    append_effector_chain(list, effectors);
    for (uint32_t r = 0; r < list.get_count(); ++r) list.load(r);
}

// Gives every effector its settings; false when one has none (each such one is named in a box).
bool prepare_chain(scene_interface* scene, pb_Loaded_PLUGIN& list) {
    bool all_prepared = true;
    for (uint32_t r = 0; r < list.get_count(); ++r) {
        if (!list.prepare_effect_any(r)) {
            std::string text = format_text("[%s] のエフェクタ設定が行われていません", list.record_at(r)->name);
            scene->show_message_box(text.c_str(), false);
            all_prepared = false;
        }
    }
    return all_prepared;
}

template <class F>
void for_each_effector(pb_Loaded_PLUGIN& list, F&& call) {
    for (uint32_t r = 0; r < list.get_count(); ++r) call(r);
}

// What an effector run works on, gathered step by step.
struct effector_run {
    host_interface* host;
    scene_interface* scene;
    int section;
    bool ja;
    const movie_button_refresh& refresh_movie;
    ref_ptr<rendering_interface> rendering{};
    effector_selection_record effectors{};
    section_settings_record record{};
    char kept_pattern[path_size] = {};
    char effected_pattern[path_size] = {};
    effect_request request{};
    chain_identity chain{}; // the chain of now, recorded by every effected result the run keeps

    bool animation() const { return record.settings.mode == 1; }
    // Only an animation run over all its frames makes a movie.
    bool makes_movie() const { return animation() && request.frames.first_frame < 0; }
};

// The checks before the user is asked anything; false when the run does not start, answer then
// says what the command answers.
bool gather_run(effector_run& run, int& answer) {
    answer = -1;
    scene_interface* scene = run.scene;
    if (!scene->is_scene_available()) return false;
    run.rendering.reset(scene->get_rendering_interface());
    if (!run.rendering) {
        scene->message("can not get rendering interface.");
        return false;
    }
    run.effectors = initial_effector_record(scene);
    if (!read_effector_record(scene, run.effectors)) {
        answer = 0;
        return false;
    }
    if (!any_slot_holds_effector(run.effectors)) {
        report_skipped_slots(scene, run.effectors, run.ja);
        scene->show_message_box(tr(run.ja, "No selection Effector", "エフェクタが選択されていません"), false);
        return false;
    }
    run.chain = chain_now(scene, run.effectors);
    run.record = section_record(scene, run.section);
    const std::string folder = section_folder(run.record);
    if (!platform::folder_exists(folder.c_str())) {
        scene->show_message_box(missing_folder_box(run.ja, folder).c_str(), false);
        return false;
    }
    join_pattern(run.kept_pattern, folder.c_str(), kept_name_pattern[run.section]);
    join_pattern(run.effected_pattern, folder.c_str(), effected_name_pattern[run.section]);
    return true;
}

// "Effectoring frames that need it": the frames whose effected result does not stand for its kept
// result as the chain makes it now, each named with its reason, then summed up in a box.
void mark_frames_needing_effecting(effector_run& run) {
    const effected_frames_report report =
        sort_effected_frames(run.record, run.kept_pattern, run.effected_pattern, run.chain);
    run.request.frames.needing = needing_frames(report);
    for (const effected_finding& finding : report.needing)
        run.scene->message(effected_finding_line(finding, run.ja).c_str());
    run.scene->show_message_box(effected_summary(report, run.ja).c_str(), false);
}

// The frames to work on: asked in an animation, the still picture otherwise; false when cancelled.
bool ask_frames(effector_run& run) {
    if (!run.animation()) {
        run.request.frames = {-1, -1};
        return true;
    }
    run.request = ask_effect_frames(run.scene, run.record.settings.total_frames);
    if (run.request.frames.needing_only()) {
        if (!frame_count_checkable(run.scene, run.record, run.ja)) return false;
        mark_frames_needing_effecting(run);
    }
    return !run.request.frames.cancelled();
}

// The frames the run will load must be there (the effected ones for a movie of them); a still
// picture's camera must not have moved unasked.
bool frames_checked(const effector_run& run) {
    if (!run.animation()) return still_camera_confirmed(run.scene, run.kept_pattern, run.ja);
    const char* pattern = run.request.frames.movie_of_effected() ? run.effected_pattern : run.kept_pattern;
    return chosen_frames_kept(run.scene, pattern, run.request.frames, run.record.settings.total_frames, run.ja);
}

// The effected results the run writes, each the size of the first chosen kept frame, fit the disk
// of the work folder, or the user goes on without the room.
bool disk_space_for_run(const effector_run& run) {
    if (run.request.frames.movie_only()) return true;
    const frame_selection& frames = run.request.frames;
    result_header first;
    identity_matrix(first.camera);
    const std::string header = header_path_from_pattern(run.kept_pattern, frames.first_frame >= 0 ? frames.first_frame : 0);
    if (!read_result_header(header.c_str(), first)) return true;
    const long long bytes = result_bytes(first.width, first.height, first.real_color == 1) *
                            chosen_frame_count(frames, run.animation() ? run.record.settings.total_frames : 1);
    return disk_space_confirmed(run.scene, section_folder(run.record), bytes, run.ja);
}

// The movie file of a run and what became of it.
struct run_movie {
    char path[path_size] = {};
    bool new_file_picked = false;
    bool failed = false;
};

// Begins the run's movie (when it makes one) in pending; false (after a box) when it cannot be made.
bool open_movie(effector_run& run, run_movie& movie, std::optional<pending_movie>& pending) {
    if (!run.makes_movie()) return true;
    copy_text(movie.path, section_movie_file(run.record, run.section).c_str());
    if (run.request.new_movie_file) {
        // The user picks the movie file; the section's movie button says so meanwhile.
        run.refresh_movie(movie_button_change::choosing_file, run.ja);
        choose_movie_file(movie.path);
        copy_text(run.record.movie_file, movie.path);
        movie.new_file_picked = true;
    }
    pending.emplace(run.rendering.get(), movie.path, run.request.new_movie_file, run.effectors.settings.frame_rate);
    if (pending->is_open()) return true;
    run.scene->show_message_box(movie_not_made_text(movie.path, run.ja).c_str(), false);
    movie.failed = true;
    return false;
}

// Effects the chosen frames, under a progress dialog when one was asked for; 0 when no frame failed.
int effect_chosen_frames(effector_run& run, pb_Loaded_PLUGIN& chain) {
    ref_ptr<progress_dialog_interface> progress;
    if (run.request.show_progress) {
        progress.reset(run.scene->create_progress_dialog(run.animation() ? "Creating Animation...(TOLVEX)"
                                                                         : "Execute Effector...(TOLVEX)"));
        if (progress) progress->set_range(0, (run.animation() ? run.record.settings.total_frames : 1) + 1);
    }
    return effect_frames(run.host, run.scene, run.rendering.get(), progress.get(), chain, run.record,
                         run.request.frames, run.kept_pattern, run.effected_pattern,
                         result_help_buffers[effected_index_base + run.section], run.chain);
}

// Ends a begun movie: the new movie replaces the section's only when complete.
void close_movie(const effector_run& run, run_movie& movie, std::optional<pending_movie>& pending, bool complete) {
    if (pending && !end_pending_movie(run.scene, *pending, complete, run.ja)) movie.failed = true;
}

// A movie file the user picked becomes the section's.
void keep_picked_movie_file(effector_run& run, const run_movie& movie) {
    if (!movie.new_file_picked) return;
    run.record.specify_movie_file = true;
    write_section_record(run.scene, run.record, section_record_id_base + run.section);
    copy_text(section_movie_path[run.section], movie.path);
    run.refresh_movie(movie_button_change::new_file, run.ja);
}

// The run after its checks: every effector gets its settings before the movie is begun, so that a
// run that cannot go on leaves the section's movie as it was; the new movie replaces it only when
// every frame went into it.
int effect_checked_frames(effector_run& run) {
    command_lock lock;
    if (!lock) return -1;
    run_movie movie;
    int looped = 0;
    try {
        pb_Loaded_PLUGIN chain(run.host);
        if (!run.request.frames.movie_only()) load_chain(run.scene, chain, run.effectors, run.ja);
        if (prepare_chain(run.scene, chain)) {
            std::optional<pending_movie> pending;
            if (open_movie(run, movie, pending)) looped = effect_chosen_frames(run, chain);
            // A reset clears command_running: the stopped run's movie is not complete.
            close_movie(run, movie, pending, looped == 0 && command_lock::running());
        }
    } catch (...) {
        platform::report_aborted(run.scene, aborted_text(run.ja));
    }
    keep_picked_movie_file(run, movie);
    return (looped != 0 || movie.failed) ? -1 : 0;
}

// The pass's file work beside the host's thread. It runs while the chain runs: once a frame is in
// the image window, the worker stores the frame before it and reads the next one; the pass waits
// for both before the next frame is shown, so no file of the folder is open while the host loads.
class pass_files {
public:
    // load_pattern(frame): the pattern of the result the pass shows of that frame.
    pass_files(std::function<const char*(int frame)> load_pattern, const std::vector<frame_step>& steps)
        : load_pattern_(std::move(load_pattern)) {
        for (const frame_step& step : steps)
            if (step.frame >= 0) frames_.push_back(step.frame);
    }

    // The frame's stored files, read.
    held_result& arrive(int frame) {
        if (!ahead_ || ahead_frame_ != frame) ahead_ = &read(frame);
        held_result& here = *ahead_;
        ahead_ = nullptr;
        worker.wait(here);
        const auto at = std::find(frames_.begin() + static_cast<std::ptrdiff_t>(next_), frames_.end(), frame);
        following_ = -1;
        if (at != frames_.end()) {
            next_ = static_cast<size_t>(at - frames_.begin()) + 1;
            if (next_ < frames_.size()) following_ = frames_[next_];
        }
        return here;
    }
    // The frame is shown: the frame before it is stored and the next one read while the chain
    // runs, the read while the disk writes the stored files out, before they are put in place.
    void work_behind() {
        if (taken_) worker.store_behind(*taken_, 0, following_ >= 0);
        taken_ = nullptr;
        if (following_ < 0) return;
        ahead_frame_ = following_;
        ahead_ = &read(following_);
        following_ = -1;
    }
    // A frame taken from the image window, stored once the next frame is shown (or at the end).
    void store_later(held_result& taken) { taken_ = &taken; }
    // Every frame taken is stored and put in place from here on (the pass stops, or comes to
    // a frame that it will not store).
    void store_taken() {
        if (taken_) worker.store_behind(*taken_, 0);
        taken_ = nullptr;
        worker.put_all_in_place();
    }

    result_worker worker{true};

private:
    held_result& read(int frame) {
        held_result& slot = worker.free_slot();
        worker.read_ahead(slot, load_pattern_(frame), frame);
        return slot;
    }

    std::function<const char*(int frame)> load_pattern_;
    std::vector<int> frames_; // in the order the pass comes to them
    size_t next_ = 0;
    int following_ = -1;
    held_result* ahead_ = nullptr;
    int ahead_frame_ = -1;
    held_result* taken_ = nullptr;
};

// One frame through the chain: its kept (or effected) result shown, every effector applied, the
// outcome shown, added to the movie and kept as the effected result (stored behind, while the
// chain runs on the next frame).
enum class frame_outcome { next, stopped, failed };
struct chain_pass {
    host_interface* host;
    scene_interface* scene;
    rendering_interface* rendering;
    pb_Loaded_PLUGIN& effectors;
    const frame_selection& frames;
    bool animation;
    const char* kept_pattern;
    const char* effected_pattern;
    char* help_text;
    const chain_identity& chain;
    pass_files& files;
    bool store_failed = false;

    frame_outcome effect(int frame) {
        held_result& held = files.arrive(frame);
        // The kept result as it was read, which the effected result records it was made from.
        const result_identity source = held.values.identity;
        // A frame whose store failed ends the run before the next frame is begun.
        if (!stores_kept(true)) return frame_outcome::failed;
        // A frame that does not need the chain goes into the movie as its effected result stands.
        const bool through_chain = !frames.movie_only() && frames.needs(frame);
        if (through_chain)
            for (uint32_t r = 0; r < effectors.get_count() && command_lock::running(); ++r) effectors.frame_begin(r);
        if (animation && through_chain) scene->set_scene_frame(static_cast<float>(frame));
        // A frame missing or damaged (reported by the load) ends the run, as its movie would lack
        // it; the frame before it is stored first.
        if (held.state != stored_state::whole) {
            files.store_taken();
            if (!stores_kept(true)) return frame_outcome::failed;
        }
        if (!put_result(host, held, animation)) return frame_outcome::failed;
        files.work_behind();
        if (through_chain) {
            hand_over_frame(frame);
            if (!apply_chain()) {
                files.worker.release(held);
                return frame_outcome::stopped;
            }
        }
        rendering->update_image_window();
        if (animation && frames.first_frame < 0) rendering->add_movie_frame();
        if (!through_chain) {
            files.worker.release(held);
            return frame_outcome::next;
        }
        const int taken = take_result(host, effected_pattern, frame, held);
        if (taken == kept_written) {
            result_identity& made = held.values.identity;
            made.has_origin = true;
            made.kept = source.has_own && !source.unreadable ? source.own : 0;
            made.chain = chain;
            files.store_later(held);
            return frame_outcome::next;
        }
        files.worker.release(held);
        files.store_taken();
        if (!stores_kept(true)) return frame_outcome::failed;
        result_help_text(help_text, held.values, true);
        report_saving_error(scene, taken, true);
        return frame_outcome::failed;
    }

    // The stores finished so far (wait: all of them) into the help text; false once one failed
    // (reported once).
    bool stores_kept(bool wait) {
        const std::vector<store_outcome> finished = files.worker.finished_stores(wait);
        // The worker threads' waits for the folder's lock, told once the host's thread is back.
        for (const std::string& line : take_lock_wait_notices()) scene->message(line.c_str());
        for (const store_outcome& stored : finished) {
            if (stored.error) std::rethrow_exception(stored.error);
            if (stored.dropped) continue;
            result_help_text(help_text, stored.values, true);
            if (stored.written == kept_written || store_failed) continue;
            store_failed = true;
            report_store_failure(scene, stored, true);
        }
        return !store_failed;
    }

    void hand_over_frame(int frame) {
        for_each_effector(effectors, [&](uint32_t r) {
            auto hand_over = reinterpret_cast<set_current_frame_TOLVEX_fn>(
                effectors.get_function(r, "set_current_frame_TOLVEX"));
            if (hand_over)
                platform::call_foreign_as(effectors.record_at(r)->name, "set_current_frame_TOLVEX",
                                          [&] { hand_over(frame, 0); });
        });
        for_each_effector(effectors, [&](uint32_t r) { effectors.frame_ready(r); });
    }

    // Every effector in chain order; false when a reset stopped the run.
    bool apply_chain() {
        for (uint32_t r = 0; r < effectors.get_count(); ++r) {
            effectors.apply_effect(r);
            if (!command_lock::running()) return false;
        }
        return true;
    }
};

// The pass over its steps; false when a frame failed. A stop (reset, failed frame, fault) lets
// the stores already posted finish: frames put in place stay whole.
bool pass_over_steps(chain_pass& pass, progress_dialog_interface* progress, const std::vector<frame_step>& steps) {
    bool failed = false;
    try {
        for (const frame_step& step : steps) {
            if (!command_lock::running()) break;
            if (progress) progress->set_position(step.index + 1);
            if (step.frame < 0) continue;
            const frame_outcome outcome = platform::at_frame(step.frame, [&] { return pass.effect(step.frame); });
            if (outcome == frame_outcome::next) continue;
            failed = outcome == frame_outcome::failed;
            break;
        }
        pass.files.store_taken();
        if (!pass.stores_kept(true)) failed = true;
    } catch (...) {
        try {
            pass.files.store_taken();
            pass.stores_kept(true);
        } catch (...) {
            // the first fault is the one reported
        }
        throw;
    }
    return !failed;
}

} // namespace

void append_effector_chain(pb_Loaded_PLUGIN& list, const effector_selection_record& effectors) {
    if (!effector_list_ref) return;
    for (int slot = 0; slot < slot_count; ++slot)
        if (const id_record* entry = slot_effector(effectors, slot))
            list.append(effector_iid, entry->plugin_id, entry->index, *effector_list_ref);
}

effect_request ask_effect_frames(scene_interface* scene, int total_frames) {
    effect_request cancelled;
    const bool ja = scene->is_japanese_mode();
    ref_ptr<dialog_interface> dialog(scene->create_dialog(0));
    if (!dialog) return cancelled;
    dialog->set_title(tr(ja, "Input Frame number for effectoring", "エフェクト処理したいフレーム番号を入力"));
    dialog->append_item(0, dialog_item_kind::choice,
                        tr(ja,
                           "Action/Effectoring specified frame only/Effectoring all frames and make movie file/"
                           "Make effectored movie file/Make non-effectored movie file/Effectoring frames that need it",
                           "動作/指定したフレームのエフェクタ処理のみ/全フレームエフェクタ処理後ムービー作成/"
                           "エフェクタ後のムービー作成のみ/エフェクタ前のムービー作成のみ/必要なフレームだけエフェクタ処理"));
    append_frame_range_items(dialog.get(), 1, total_frames, ja);
    dialog->append_item(3, dialog_item_kind::check_box, tr(ja, "Specify new movie file", "新規ムービーファイルを指定"));
    dialog->append_item(4, dialog_item_kind::check_box, tr(ja, "Display progress dialog", "途中経過ダイアログを表示"));
    dialog->set_int(1, 0);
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
    chosen.frames.first_frame = clamp_start_frame(chosen.frames.first_frame, total_frames);
    if (action >= 1 && action <= 4) chosen.frames.first_frame = -action;
    return chosen;
}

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
        if (real_color == 1 && !platform::file_exists(files.real_color_file.c_str())) return false;
    }
    return true;
}

int effect_frames(host_interface* host, scene_interface* scene, rendering_interface* rendering,
                  progress_dialog_interface* progress, pb_Loaded_PLUGIN& effectors,
                  const section_settings_record& section, const frame_selection& frames, const char* kept_pattern,
                  const char* effected_pattern, char* help_text, const chain_identity& chain) {
    const bool animation = section.settings.mode == 1;
    const std::vector<frame_step> steps = chosen_steps(frames, animation ? section.settings.total_frames : 1);
    // The effected result of a frame that does not need the chain, the kept one otherwise.
    pass_files files([&](int frame) { return frames.movie_of_effected() || !frames.needs(frame) ? effected_pattern : kept_pattern; },
                     steps);
    chain_pass pass{host, scene, rendering, effectors, frames, animation, kept_pattern, effected_pattern,
                    help_text, chain, files};
    if (!pass_over_steps(pass, progress, steps)) return -1;
    for_each_effector(effectors, [&](uint32_t r) { effectors.finish_effect(r); });
    return 0;
}

int run_effectors(host_interface* host, int section, const movie_button_refresh& refresh_movie) {
    ref_ptr<scene_interface> scene = command_scene(host, section);
    if (!scene) return -1;
    effector_run run{host, scene.get(), section, scene->is_japanese_mode(), refresh_movie};
    try {
        int refused = -1;
        if (!gather_run(run, refused)) return refused;
        if (!ask_frames(run) || !frames_checked(run) || !disk_space_for_run(run)) return -1;
        return effect_checked_frames(run);
    } catch (...) {
        // A host error outside the frame loop: the lock is released (a begun movie was ended and
        // its temporary removed on the way out).
        platform::report_aborted(scene.get(), aborted_text(run.ja));
        return -1;
    }
}

} // namespace tolvex
