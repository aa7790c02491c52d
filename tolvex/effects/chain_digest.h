// What the effector chain of a scene is now, as effected results record it: the effectors the
// slots load, in slot order (plug-in id and implementation), and their settings streams as the
// scene stores them, read to their end.
#pragma once
#include "core/state.h"
#include "results/result_identity.h"

namespace tolvex {

chain_identity chain_now(scene_interface* scene, const effector_selection_record& effectors);

} // namespace tolvex
