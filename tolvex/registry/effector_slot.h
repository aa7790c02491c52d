// Which effector a slot of the chain names. A slot names its effector by plug-in id; its stored
// position in effector_list only finds the entry faster, since the list changes with what is
// installed.
#pragma once
#include <string>

#include "core/state.h"
#include "registry/pb_id.h"

namespace tolvex {

// The effector_list entry of the slot's plug-in id: the one at the stored position when it has that
// id, else the first one with it. Null for an empty slot and for one whose plug-in is not installed.
const id_record* slot_effector(const effector_selection_record& record, int slot);
// The position (counted from 1) of that entry in effector_list; 0 when there is none.
int slot_effector_position(const effector_selection_record& record, int slot);
// A slot that names a plug-in id that no entry of effector_list has. It keeps its id, so that it
// names the effector again once its library is installed again.
bool slot_not_installed(const effector_selection_record& record, int slot);

// What the effector popup shows for such a slot, and the line of a run that skips it (slot counted
// from 0).
std::string not_installed_label(int plugin_id, bool japanese);
std::string skipped_slot_line(int slot, int plugin_id, bool japanese);

} // namespace tolvex
