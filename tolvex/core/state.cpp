/*
 * Holds the storage for the state that the window, its views and the commands share, and the one
 * function that lets go of the control pointers. The variables start null, zero, false or empty,
 * except with_effector and the three warning flags, which start true. The control tables are only
 * borrowed: a window's destructor calls forget_controls when controls_window names that window, so
 * later readers find null instead of a deleted control.
 */
#include "core/state.h"

namespace tolvex {

host_interface* host_app = nullptr;
int32_t host_version = 0;
window_component* controller_window = nullptr;
pb_ID* effector_list_ref = nullptr;
pb_ID* linked_attribute_list_ref = nullptr;
pb_ID* attribute_list_ref = nullptr;
int32_t wide_mode = 0;
int32_t current_frame = 0;
bool with_effector = true;
bool fitting_render_running = false;
bool first_pass_done = false;
bool paths_initialised = false;
bool rerun_pending = false;
bool command_running = false;
bool warn_scene_file = true;
bool warn_camera = true;
bool warn_camera_at_rendering = true;

char base_work_folder[path_size] = {};
char default_work_folder[path_size] = {};
char section_work_folder[section_count][path_size] = {};
char section_movie_path[section_count + 1][path_size] = {};
char kept_name_pattern[section_count + 1][path_size] = {};
char effected_name_pattern[section_count + 1][path_size] = {};
char result_help_buffers[result_entry_count][path_size] = {};

char effector_slot_menu_text[popup_text_size] = {};
char effector_menu_text[popup_text_size] = {};
char attribute_menu_text[popup_text_size] = {};

// Entries start with kind 0, meaning not filled, and null text pointers. Six sections use indexes
// 0 to 5 and 10 to 15, which leaves 6 to 9 as a gap.
result_entry result_table[result_entry_count] = {};

img_load_button_class* result_buttons[result_entry_count] = {};
file_button_class* section_movie_buttons[section_count] = {};
work_folder_button_class* section_folder_buttons[section_count] = {};
but_TOLVEX_pref_button_class* section_settings_buttons[section_count] = {};
work_folder_button_class* default_folder_button = nullptr;
attribute_button_class* attribute_buttons[5] = {};
control_base_class* attribute_menu = nullptr;
control_base_class* effector_slot_menu = nullptr;
control_base_class* effector_menu = nullptr;
window_component* controls_window = nullptr;

// Only pointers are reset and nothing is deleted, so a repeated call does no harm. The paths,
// popup texts and result_table keep their contents.
void forget_controls() {
    for (auto& b : result_buttons) b = nullptr;
    for (auto& b : section_movie_buttons) b = nullptr;
    for (auto& b : section_folder_buttons) b = nullptr;
    for (auto& b : section_settings_buttons) b = nullptr;
    for (auto& b : attribute_buttons) b = nullptr;
    default_folder_button = nullptr;
    attribute_menu = effector_slot_menu = effector_menu = nullptr;
    controls_window = nullptr;
}

} // namespace tolvex
