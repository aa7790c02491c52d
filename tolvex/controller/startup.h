// Helpers of the window's start-up pass and layout entry.
#pragma once
#include <cstddef>

#include "controller/window_component.h"

namespace tolvex {

inline constexpr char work_folder_name[] = "TOLVEXTemp";

// The host application folder followed by "TOLVEXTemp" and a separator (just the latter when
// the folder cannot be found), into a 260-byte buffer.
void temp_folder_path(char* out, size_t size);

// The one-time part of the start-up pass (work folder, plug-in scan, effector and attribute
// lists and popup texts).
void first_pass(window_component& window);
// The per-scene part: the stored chain and section settings into the controls.
void scene_pass(window_component& window, scene_interface* scene);

// Adds "|" and item to a popup text unless the whole item would not fit.
void add_menu_item(char* menu, size_t size, const char* item);

} // namespace tolvex
