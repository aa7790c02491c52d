#include "effects/own_effector.h"

#include <algorithm>
#include <string>

#include "core/window_view.h"
#include "platform/platform.h"
#include "results/kept_result.h"
#include "results/result_worker.h"
#include "results/result_help.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// The section dialog the host keeps under the own effector's id, made on the object the host
// handed over (which answers create_dialog), in the language of the host.
ref_ptr<dialog_interface> section_dialog(service_interface* service, bool ja) {
    ref_ptr<dialog_interface> dialog(service->create_dialog(own_effector_plugin_id));
    if (!dialog) return dialog;
    dialog->set_title(tr(ja, "Select section number", "保存先セクションの選択"));
    dialog->append_item(0, dialog_item_kind::choice,
                        tr(ja, "Section for Save/section 0/section 1/section 2/section 3/section 4/section 5",
                           "保存先セクション/セクション０/セクション１/セクション２/セクション３/セクション４/セクション５"));
    return dialog;
}

// Keeps the number usable as an index into the per-section patterns, help buffers and buttons.
int valid_section(int section) { return std::clamp(section, 0, section_count - 1); }

// A rendering whose section folder is gone keeps nothing; said once, on the host's message output
// (a box would stop the host's rendering).
void report_missing_folder(host_interface* host, const char* folder) {
    const bool ja = host->is_japanese_mode();
    host->message(tr(ja, "Not found work folder.", "ワークフォルダが存在しません。"));
    host->message(missing_folder_line(ja, folder).c_str());
    host->message(tr(ja, "Nothing of this rendering is kept.", "このレンダリングの結果は保存しません。"));
}

} // namespace

effector_component::effector_component(host_interface* host) : host(host) {}

// Defined here because the header only declares result_worker, and destroying the unique_ptr needs
// the complete type.
effector_component::~effector_component() = default;

void effector_component::effector_begin(render_object_interface* render, stream_interface* service) {
    // What an earlier rendering that did not finish left is kept and reported first.
    report_stores(true);
    service_object = service;
    render_object = service ? render : nullptr;
    if (!render_object) return;
    if (fitting_render_running) {
        // The controller renders only to load a kept result: nothing of it is kept.
        skip_run = true;
        apply_count = 0;
        return;
    }
    // Only a rendering whose paths were all made keeps its frames.
    bool ready = false;
    try {
        ref_ptr<scene_interface> scene(service_object->get_scene_interface());
        if (ref_ptr<dialog_interface> dialog = section_dialog(service_object, host->is_japanese_mode())) {
            dialog->finish_items();
            dialog->get_choice(0, section);
        }
        section = valid_section(section);
        section_settings_record record;
        if (scene) record = section_record(scene.get(), section);
        copy_text(folder, section_folder(record).c_str());
        if (platform::folder_exists(folder)) {
            join_pattern(kept_path_pattern, folder, kept_name_pattern[section]);
            join_pattern(effected_path_pattern, folder, effected_name_pattern[section]);
            ready = true;
        } else if (with_effector) {
            report_missing_folder(host, folder);
        }
    } catch (const host_error& e) {
        host->message(e.what());
    }
    apply_count = 0;
    current_frame = 0;
    skip_run = !with_effector || !ready;
    with_effector = true;
}

bool effector_component::effector_ask_settings(stream_interface* dialog_object) {
    if (!dialog_object) return false;
    ref_ptr<dialog_interface> dialog = section_dialog(dialog_object, host->is_japanese_mode());
    if (!dialog || !dialog->ask()) return false;
    dialog->get_choice(0, section);
    section = valid_section(section);
    return true;
}

void effector_component::effector_apply() {
    if (!render_object || skip_run) return;
    // Remembered because the effected image is taken in a later callback and must be filed under
    // this same frame.
    current_frame = render_object->get_frame_number();
    keep(false);
    ++apply_count;
}

void effector_component::effector_frame_begin() {
    // Before the first apply there is no earlier frame to keep. For two frames the order is begin,
    // apply 0, begin (keeps effected 0), apply 1, finish (keeps effected 1).
    if (!render_object || skip_run || apply_count == 0) return;
    keep(true);
}

int effector_component::effector_finish() {
    if (!render_object || skip_run) return 0;
    keep(true);
    // The last frame is whole and in place before the rendering returns.
    report_stores(true);
    return 0;
}

// Keeps the image as it stands (effected: as the whole chain left it) under the frame of the last
// apply; its files are stored behind the host.
void effector_component::keep(bool effected) {
    // Made on first use, as report_stores(true) ends the worker after each rendering.
    if (!worker_) worker_ = std::make_unique<result_worker>(false);
    held_result& slot = worker_->free_slot();
    report_stores(false);
    const char* pattern = effected ? effected_path_pattern : kept_path_pattern;
    int taken = kept_nothing;
    try {
        taken = take_result(host, pattern, current_frame, slot);
    } catch (...) {
        // The slot was not handed to store_behind, so it has to be given back here before the
        // error goes on.
        worker_->release(slot);
        throw;
    }
    if (taken == kept_written) {
        worker_->store_behind(slot, effected ? 1 : 0);
        return;
    }
    worker_->release(slot);
    // An image that could not be taken is reported the same way as a stored one, through an
    // outcome filled in here; tag 1 marks the effected image.
    store_outcome refused;
    refused.frame = current_frame;
    refused.tag = effected ? 1 : 0;
    refused.written = taken;
    refused.values = slot.values;
    refused.cause = saving_cause_line();
    report_store(refused);
}

void effector_component::report_stores(bool wait) {
    if (!worker_) return;
    for (const store_outcome& stored : worker_->finished_stores(wait)) report_store(stored);
    if (wait) worker_.reset();
}

void effector_component::report_store(const store_outcome& stored) {
    if (stored.error) {
        host->message(aborted_text(japanese_texts()));
        return;
    }
    const bool effected = stored.tag == 1;
    // Kept texts sit at the section's own index, effected ones effected_index_base further on.
    result_help_text(result_help_buffers[(effected ? effected_index_base : 0) + section], stored.values, effected);
    if (stored.written != kept_written) report_store_failure(host, stored, effected);
    // The buttons show the help of frame 0, so other frames leave them alone.
    if (stored.frame != 0) return;
    if (effected && show_effected_button(section)) refresh_result_help(show_effected_button(section));
    if (!effected && reload_kept_button(section)) refresh_result_help(reload_kept_button(section));
}

} // namespace tolvex
