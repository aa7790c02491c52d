// The controller's shared state: records, process-wide variables and tables.
#pragma once
#include <cstdint>

#include "core/texts.h"
#include "sdk/sdk.h"

namespace tolvex {

class window_component;
class pb_ID;
class img_load_button_class;
class file_button_class;
class work_folder_button_class;
class attribute_button_class;
class but_TOLVEX_pref_button_class;

// Plug-in ids of the controller's records and dialogs.
inline constexpr int window_plugin_id = 0x42000200;       // the window and the "preference" dialog
inline constexpr int own_effector_plugin_id = 0x42000203; // "Save each image(TOLVEX)" and its section dialog
inline constexpr int section_record_id_base = 0x42000205; // + section
inline constexpr int effector_record_id = 0x4200020b;
inline constexpr int controller_settings_id = 0x4200020c;
inline constexpr int warning_options_id = 0x4200020d;
inline constexpr int component_version = 36081;
inline constexpr int record_version = 103;

inline constexpr int section_count = 6;
inline constexpr int slot_count = 10;
inline constexpr int result_entry_count = 16;  // result index s kept, 10 + s effected
inline constexpr int effected_index_base = 10;
inline constexpr int popup_text_size = 32768;

// The still-picture/animation settings block carried by both records and the settings dialogs.
struct settings_block {
    int32_t mode = 0; // 0 still picture, 1 animation
    bool object = false;
    bool time_code = false;
    bool drop_frame = false;
    bool auto_scaling = true;
    int32_t rows = 5;
    int32_t leading_frames = 0;
    int32_t total_frames = 300;
    int32_t trailing_frames = 0;
    int32_t start_frame = -1;
    int32_t end_frame = -1;
    int32_t unlabelled_setting = 1;
    float step = 1.0f;
    int32_t frame_rate = 30;
};

// One per scene, stored under effector_record_id.
struct effector_selection_record {
    int32_t slot_position[slot_count] = {}; // position in effector_list counted from 1, 0 none
    int32_t slot_plugin_id[slot_count] = {};
    settings_block settings;
    int32_t reserved = 0;
    bool specify_work_folder = false;
    bool save_image_files = false;
    bool specify_movie_file = false;
    char record_folder[path_size] = {};
    uint8_t reserved_bytes[32] = {};
};

// One per section and scene, stored under section_record_id_base + section.
struct section_settings_record {
    char work_folder[path_size] = {};
    char movie_file[path_size] = {};
    settings_block settings;
    int32_t reserved = 0;
    bool specify_work_folder = false;
    bool save_image_files = false;
    bool specify_movie_file = false;
};

// One entry of result_table: what a reload/show button and the save, copy and camera operations
// know of a section's kept (index s) or effected (index 10 + s) results.
struct result_entry {
    int32_t kind = 0; // 1 when filled
    int32_t result_index = 0;
    int32_t settings_id = 0;
    char* pattern = nullptr;   // kept_name_pattern[s] or effected_name_pattern[s]
    char* help_text = nullptr; // result_help_buffers[index]
};

// Process-wide variables.
extern host_interface* host_app;
extern int32_t host_version;
extern window_component* controller_window;
extern pb_ID* effector_list_ref;
extern pb_ID* linked_attribute_list_ref;
extern pb_ID* attribute_list_ref;
extern int32_t wide_mode;
extern int32_t current_frame;
extern bool with_effector;
// Set while the controller has the host render an image only to load a kept result into it; the
// own effector keeps nothing of such a rendering.
extern bool fitting_render_running;
extern bool first_pass_done;
extern bool paths_initialised;
extern bool rerun_pending;
extern bool command_running;
extern bool warn_scene_file;
extern bool warn_camera;
extern bool warn_camera_at_rendering;

extern char base_work_folder[path_size];
extern char default_work_folder[path_size];
extern char section_work_folder[section_count][path_size];
// Seven entries each: the six sections and one spare.
extern char section_movie_path[section_count + 1][path_size];
extern char kept_name_pattern[section_count + 1][path_size];
extern char effected_name_pattern[section_count + 1][path_size];
// Help texts of the reload (index s) and show (index 10 + s) buttons.
extern char result_help_buffers[result_entry_count][path_size];

extern char effector_slot_menu_text[popup_text_size];
extern char effector_menu_text[popup_text_size];
extern char attribute_menu_text[popup_text_size];

extern result_entry result_table[result_entry_count];

// Controls, filled by the layout entry; null until then.
// result_buttons[s] is reload_kept_buttons[s], result_buttons[10 + s] is show_effected_buttons[s].
extern img_load_button_class* result_buttons[result_entry_count];
extern file_button_class* section_movie_buttons[section_count];
extern work_folder_button_class* section_folder_buttons[section_count];
extern but_TOLVEX_pref_button_class* section_settings_buttons[section_count];
extern work_folder_button_class* default_folder_button;
extern attribute_button_class* attribute_buttons[5];
// The three popups (null before the layout made them).
extern control_base_class* attribute_menu;
extern control_base_class* effector_slot_menu;
extern control_base_class* effector_menu;

// The window whose layout made the controls above; null while no window's controls exist.
extern window_component* controls_window;
// Forgets every control of the tables and their window: the host deletes a window's controls
// with it, so no later call (a rendering of the host, a command) may reach them.
void forget_controls();

inline img_load_button_class* reload_kept_button(int section) { return result_buttons[section]; }
inline img_load_button_class* show_effected_button(int section) { return result_buttons[effected_index_base + section]; }

// A slot holds an effector when it names a plug-in id (a slot whose id was cleared counts as empty,
// whatever its position); whether that plug-in is installed is registry/effector_slot.h's answer.
inline bool slot_holds_effector(const effector_selection_record& record, int slot) {
    return record.slot_plugin_id[slot] != 0;
}

// The time-code choice exists on hosts above 35100 and below 36000, or above 36035.
inline bool host_allows_time_code() {
    return (host_version > 35100 && host_version < 36000) || host_version > 36035;
}

} // namespace tolvex
