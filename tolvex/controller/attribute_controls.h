// The custom-attribute buttons of the first row.
#pragma once
#include "controller/controls.h"

namespace tolvex {

inline constexpr int attribute_button_count = 5;
inline constexpr char no_attribute_caption[] = "--------";

// Shows on the attribute buttons, in attribute_list order, the first five attribute plug-ins
// whose data the shape carries; the other buttons show none. False when the layout has not made
// the buttons yet.
bool refresh_attribute_buttons(shape_interface* shape);
// After the attribute popup ran attribute p (position in attribute_list from 1): puts it on the
// first free button when the active shape now carries its data, takes it off its button otherwise.
void remember_attribute(scene_interface* scene, int p);

} // namespace tolvex
