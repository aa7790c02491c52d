// The settings buttons: "Default Action" and each section's "Action".
#include "controller/controls.h"
#include "platform/call_fault.h"
#include "platform/host_boundary.h"
#include "settings/settings_dialogs.h"

namespace tolvex {

void but_TOLVEX_pref_button_class::handle() {
    host_interface* h = host ? host : host_app;
    if (!h) return;
    ref_ptr<scene_interface> scene(h->get_scene_interface());
    if (!scene) return;
    // A host error must not leave the handler: it would end the host.
    try {
        platform::host_call([&] {
            const int choice = services->get_menu_choice(id);
            if (choice != 0) {
                edit_warning_options(scene.get());
                return;
            }
            {
                // Kept results need the Z values; switching them on is not a change of the scene.
                ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
                if (rendering && !rendering->get_keep_z()) {
                    const bool modified = scene->get_modified();
                    rendering->set_keep_z(true);
                    scene->set_modified(modified);
                }
            }
            if (settings_id == controller_settings_id)
                edit_defaults(scene.get());
            else
                edit_section_settings(scene.get(), settings_id, section);
        });
    } catch (const host_error&) {
        platform::report_aborted(scene.get(), aborted_text(h->is_japanese_mode()));
    }
}

} // namespace tolvex
