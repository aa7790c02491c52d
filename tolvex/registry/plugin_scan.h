// The plug-in folder scan, the unload list and the inventory file.
#pragma once
#include "registry/pb_id.h"
#include "registry/pb_obj.h"

namespace tolvex {

inline constexpr int built_in_unload_count = 20;
extern const char* const built_in_unload_names[built_in_unload_count];

inline constexpr char unload_list_file_name[] = "OrlanPlugin_unload_list.txt";
inline constexpr char inventory_file_name[] = "PlugInIDFileName.txt";

// The host application folder (final separator), the plug-ins folder (no final separator) and
// the inventory path, each into 268 characters.
bool host_folders(char* app_folder, char* plugins_folder, char* inventory_path);
void plugin_folder_walk(const char* folder, pb_Obj& list, int depth);
void plugin_scan(pb_ID& PlugInID, pb_Obj& bad_list, bool verbose, bool write_inventory, int sort_order);

// For tests: the folder (with its final separator) that host_folders answers instead of the
// executable's; null or empty goes back to the executable's folder.
void set_host_folder_override(const char* app_folder);

} // namespace tolvex
