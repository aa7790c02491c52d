// Running the effector chain over kept results, and making movies.
#pragma once
#include <functional>
#include <string>

#include "commands/reload.h"
#include "registry/loaded_plugin.h"
#include "results/result_identity.h"

namespace tolvex {

struct effect_request {
    frame_selection frames;
    bool new_movie_file = false;
    bool show_progress = false;
};

// Appends, in slot order, the effector_list record of every slot whose effector is installed (a
// slot whose plug-in is not installed is left out, never replaced by another).
void append_effector_chain(pb_Loaded_PLUGIN& list, const effector_selection_record& effectors);

// What a run asks the window to show on the section's movie button: that its file is being chosen
// (in the scene's language), or the section's new movie file.
enum class movie_button_change { choosing_file, new_file };
using movie_button_refresh = std::function<void(movie_button_change change, bool japanese)>;

int run_effectors(host_interface* host, int section, const movie_button_refresh& refresh_movie);
effect_request ask_effect_frames(scene_interface* scene, int total_frames);
bool check_kept_frames(scene_interface* scene, const char* pattern, int n);
// Every effected result it keeps records the kept result it was made from and chain.
int effect_frames(host_interface* host, scene_interface* scene, rendering_interface* rendering,
                  progress_dialog_interface* progress, pb_Loaded_PLUGIN& effectors,
                  const section_settings_record& section, const frame_selection& frames, const char* kept_pattern,
                  const char* effected_pattern, char* help_text, const chain_identity& chain);

} // namespace tolvex
