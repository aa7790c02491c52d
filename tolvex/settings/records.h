// The records stored with the scene and the "preference" dialog.
#pragma once
#include "core/state.h"

namespace tolvex {

effector_selection_record initial_effector_record(scene_interface* scene);
bool read_effector_record(scene_interface* scene, effector_selection_record& record);
void write_effector_record(scene_interface* scene, const effector_selection_record& record);
// Initial values from the controller settings; movie_file is the section's default movie path
// (default_movie_path) for a section 0..5, empty otherwise.
section_settings_record initial_section_record(scene_interface* scene, int section = -1);
// Throws host_error when the stored record cannot be read to its end; the fields read so far
// stay in record.
bool read_section_record(scene_interface* scene, section_settings_record& record, int id);
bool write_section_record(scene_interface* scene, const section_settings_record& record, int id);
// Reads the record of a section (0..5) as the operations do: initial values, then the stored ones.
// Passes read_section_record's host_error on.
section_settings_record section_record(scene_interface* scene, int section);
void read_preference();
void write_preference();

} // namespace tolvex
