// Comparing and restoring the camera of a kept result.
#pragma once
#include "core/state.h"

namespace tolvex {

void identity_matrix(float m[16]);
bool camera_differs(const float stored[16], const float current[16], int width = 7);
// "Restore Camera" of a section button's menu.
void restore_camera(scene_interface* scene, int section);

} // namespace tolvex
