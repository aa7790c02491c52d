// The question before a command writes more than the work folder's disk has free.
#pragma once
#include <string>

#include "sdk/sdk.h"

namespace tolvex {

// The question for needed bytes against free ones: "needs 1.2 GB, 0.8 GB free: go on?". Both in the
// decimal unit of the larger, with one decimal, or as many more as it takes for them to differ.
std::string disk_space_question(long long needed, long long free, bool japanese);
// True when the disk of folder has room for bytes, or says nothing of its room, or the user goes on
// after the question; false ends the command before it writes anything.
bool disk_space_confirmed(scene_interface* scene, const std::string& folder, long long bytes, bool japanese);

} // namespace tolvex
