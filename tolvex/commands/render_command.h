// The render command: render chosen frames and keep each one.
#pragma once
#include <string>

#include "commands/reload.h"
#include "platform/call_fault.h"
#include "platform/host_boundary.h"

namespace tolvex {

// The scene a frame-loop command works on; null (after "Already execute at other scene." when
// another command's loop runs) when the command must not start.
ref_ptr<scene_interface> command_scene(host_interface* host, int section);
// The scene's rendering interface; null after "can not get rendering interface." when it has none.
ref_ptr<rendering_interface> command_rendering(scene_interface* scene);
// Runs a section command's steps(scene, rendering, japanese) -> answer with the command's scene and
// its rendering interface (-1 when there is none). A host error raised in the steps comes back
// here on every target, is reported as "Aborted(TOLVEX)" and answers -1.
template <class Steps>
int run_section_command(host_interface* host, int section, Steps&& steps) {
    ref_ptr<scene_interface> scene = command_scene(host, section);
    if (!scene) return -1;
    const bool ja = scene->is_japanese_mode();
    try {
        return platform::host_call([&]() -> int {
            if (!scene->is_scene_available()) return -1;
            ref_ptr<rendering_interface> rendering = command_rendering(scene.get());
            if (!rendering) return -1;
            return steps(scene.get(), rendering.get(), ja);
        });
    } catch (const host_error&) {
        platform::report_aborted(scene.get(), aborted_text(ja));
        return -1;
    }
}
// The work folder the section's record chooses; empty after the "Not found work folder." box when
// it does not exist.
std::string existing_work_folder(scene_interface* scene, const section_settings_record& record, bool japanese);

int render_section(host_interface* host, int section);
frame_selection ask_render_frames(scene_interface* scene, int total_frames);

} // namespace tolvex
