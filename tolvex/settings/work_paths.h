// Work folders and which folder an operation on a section uses.
#pragma once
#include <string>

#include "core/state.h"

namespace tolvex {

// Fills the folder and file-name table once per process.
void init_work_paths(const char* folder);
// The movie file a new section record names: base_work_folder + "QUENBRIXEL_Eff<s>.mov".
std::string default_movie_path(int section);
// folder with a final separator added when it ends in neither the separator nor '/'; an empty
// folder stays empty.
std::string with_final_separator(const char* folder);
// The line that follows "Not found work folder.": the folder that is missing.
std::string missing_folder_line(bool japanese, const std::string& folder);
// The box of a command that stops because its work folder is missing, with that line.
std::string missing_folder_box(bool japanese, const std::string& folder);
// The folder of every operation on a section: the record's work_folder when it specifies one,
// else default_work_folder; always with its final separator.
std::string section_folder(const section_settings_record& section);
// The default work folder of a scene: the folder its chain record names, else base_work_folder;
// with its final separator.
std::string scene_default_folder(const effector_selection_record& chain, bool stored);
// Makes the scene's chain record name folder as the scene's default work folder (specify false:
// none, the scene then works in base_work_folder).
void keep_scene_default_folder(scene_interface* scene, bool specify, const char* folder);
// Puts the folder and the movie file that record makes section s use into the section's folder
// and movie variables, and shows them on its two buttons.
void show_section_paths(const section_settings_record& record, int section);
// The same for every section, each with its record read afresh from the scene.
void show_section_paths(scene_interface* scene);
// The caption a work-folder button shows for folder P (section -1 for the default button), cut to
// size - 1 bytes.
void folder_button_caption(const char* folder, int section, char* caption, int size);

} // namespace tolvex
