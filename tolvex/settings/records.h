// The records stored with the scene and the "preference" dialog.
#pragma once
#include "controller/state.h"

namespace tolvex {

effector_selection_record initial_effector_record(scene_interface* scene);
bool read_effector_record(scene_interface* scene, effector_selection_record& record);
void write_effector_record(scene_interface* scene, const effector_selection_record& record);
section_settings_record initial_section_record(scene_interface* scene);
bool read_section_record(scene_interface* scene, section_settings_record& record, int id);
bool write_section_record(scene_interface* scene, const section_settings_record& record, int id);
// Reads the record of a section (0..5) as the operations do: initial values, then the stored ones.
section_settings_record section_record(scene_interface* scene, int section);
void read_preference();
void write_preference();

} // namespace tolvex
