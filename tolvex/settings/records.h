// The records stored with the scene and the "preference" dialog.
#pragma once
#include "core/state.h"

namespace tolvex {

effector_selection_record initial_effector_record(scene_interface* scene);
// The readers answer false when the scene holds no such record. A record cut short or damaged is
// read as far as it goes: the fields read whole stay in record, the others keep the values record
// had, and the answer is still true.
bool read_effector_record(scene_interface* scene, effector_selection_record& record);
void write_effector_record(scene_interface* scene, const effector_selection_record& record);
// Initial values from the controller settings; movie_file is the section's default movie path
// (default_movie_path) for a section 0..5, empty otherwise.
section_settings_record initial_section_record(scene_interface* scene, int section = -1);
bool read_section_record(scene_interface* scene, section_settings_record& record, int id);
bool write_section_record(scene_interface* scene, const section_settings_record& record, int id);
// Reads the record of a section (0..5) as the operations do: initial values, then the stored ones.
section_settings_record section_record(scene_interface* scene, int section);
void read_preference();
void write_preference();

} // namespace tolvex
