// What the layers below the controller window tell it when something its controls show has
// changed. The window's side (controller/window_view.cpp) puts it on the controls of the tables in
// core/state.h; where a table holds no control, nothing is shown.
#pragma once
#include "core/state.h"

namespace tolvex {

// Help text of a reload or show button from frame 0 of its section's results, shown on the button.
void refresh_result_help(img_load_button_class* button);
// Caption and help text of a work-folder button from its folder.
void refresh_folder_button(work_folder_button_class* button);
// Caption and help text of a movie button from its path, in host's language (none: the library's).
void refresh_movie_button(host_interface* host, file_button_class* button, const char* path);

// After the defaults dialog: default_work_folder (the scene's own, from its chain record) and every
// section's paths, as the default folder button's scene (else scene) has them, shown.
void show_default_folder(scene_interface* scene);
// After a section's dialog: the section's paths as its folder button's scene (else scene) has them,
// shown; nothing without that button.
void show_section_folder(scene_interface* scene, int section);

// The effector popup shows what slot (0 to 9) of record holds: its effector, "none", or for a
// plug-in that is not installed an item of its own that names the id.
void show_slot_effector(const effector_selection_record& record, int slot);

// The host of the controller window; null without one.
host_interface* window_host();

} // namespace tolvex
