// Work folders and which folder an operation on a section uses.
#pragma once
#include <string>

#include "controller/state.h"

namespace tolvex {

class work_folder_button_class;

// Fills the folder and file-name table once per process.
void init_work_paths(const char* folder);
// The movie path init_work_paths gives section s: base_work_folder + "QUENBRIXEL_Eff<s>.mov".
std::string default_movie_path(int section);
// Folder for rendering into a section and running effectors over it.
const char* render_folder(const section_settings_record& section, const effector_selection_record& effectors);
// Folder for saving, copying, reloading and the own effector.
const char* section_folder(const section_settings_record& section);
// The caption a work-folder button shows for folder P (section -1 for the default button), cut to
// size - 1 bytes.
void folder_button_caption(const char* folder, int section, char* caption, int size);
// Caption and help text of a work-folder button from its folder.
void refresh_folder_button(work_folder_button_class* button);

} // namespace tolvex
