// Texts handed to the host for a control. A host may keep the pointer and show the text for as
// long as the control lives, so each text is kept here until the next text of the same kind for
// the same control has been handed over.
#pragma once
#include <string>

#include "sdk/window.h"

namespace tolvex {

void show_control_help(window_services_interface* services, int id, std::string text);
void show_control_label(window_services_interface* services, int id, std::string text);
void show_button_menu(window_services_interface* services, int id, std::string items);

} // namespace tolvex
