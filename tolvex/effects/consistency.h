// Resolving a difference between the controller's effector slots and the rendering options' chain.
#pragma once
#include "core/state.h"

namespace tolvex {

bool resolve_effector_mismatch(scene_interface* scene, effector_selection_record& record, int first_position,
                               rendering_interface* rendering);

} // namespace tolvex
