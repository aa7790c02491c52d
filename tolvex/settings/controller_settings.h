// The controller settings dialog (defaults for new scenes) and the settings dialog items.
#pragma once
#include "core/state.h"

namespace tolvex {

// Appends items 1 to 23 with ids from next_id on; next_id advances by 23.
void append_settings_items(dialog_interface* dialog, int& next_id);
bool animation_settings_from_scene(scene_interface* scene, settings_block& settings);
bool animation_settings_to_scene(scene_interface* scene, const settings_block& settings);
void read_controller_settings(scene_interface* scene, effector_selection_record& record, int id);
void write_controller_settings(scene_interface* scene, const effector_selection_record& record, int id);

} // namespace tolvex
