// The settings buttons' dialogs: defaults for new scenes, a section's settings, warning options.
#pragma once
#include "core/state.h"

namespace tolvex {

void edit_defaults(scene_interface* scene);
void edit_section_settings(scene_interface* scene, int settings_id, int section);
void edit_warning_options(scene_interface* scene);

} // namespace tolvex
