/*
 * Turns a slot of an effector selection record into an entry of effector_list and builds the texts
 * for a slot whose plug-in is absent. Both the entry lookup and the not-installed test go through
 * one position lookup, which counts from 1 so that 0 can mean no entry. The record is read and
 * left unchanged, so an outdated stored position is searched past on every call, not corrected.
 */
#include "registry/effector_slot.h"

namespace tolvex {

namespace {

int position_of_id(int plugin_id, int stored_position) {
    if (!effector_list_ref || plugin_id == 0) return 0;
    const uint32_t count = effector_list_ref->get_count();
    // The sign is tested before the cast, since -1 would become 4294967295. A stored 3 checks
    // record_at(2) and needs a count of at least 3.
    if (stored_position > 0 && static_cast<uint32_t>(stored_position) <= count &&
        effector_list_ref->record_at(static_cast<uint32_t>(stored_position - 1))->plugin_id == plugin_id)
        return stored_position;
    for (uint32_t n = 0; n < count; ++n)
        if (effector_list_ref->record_at(n)->plugin_id == plugin_id) return static_cast<int>(n) + 1;
    return 0;
}

} // namespace

int slot_effector_position(const effector_selection_record& record, int slot) {
    if (slot < 0 || slot >= slot_count) return 0;
    return position_of_id(record.slot_plugin_id[slot], record.slot_position[slot]);
}

const id_record* slot_effector(const effector_selection_record& record, int slot) {
    const int position = slot_effector_position(record, slot);
    return position > 0 ? effector_list_ref->record_at(static_cast<uint32_t>(position - 1)) : nullptr;
}

bool slot_not_installed(const effector_selection_record& record, int slot) {
    return slot >= 0 && slot < slot_count && record.slot_plugin_id[slot] != 0 && !slot_effector(record, slot);
}

std::string not_installed_label(int plugin_id, bool ja) {
    return format_text(tr(ja, "(not installed: 0x%X)", "(未インストール: 0x%X)"), static_cast<unsigned>(plugin_id));
}

std::string skipped_slot_line(int slot, int plugin_id, bool ja) {
    return format_text(tr(ja, "Effector slot %d is skipped: its plug-in 0x%X is not installed",
                          "エフェクタスロット %d を飛ばします: プラグイン 0x%X はインストールされていません"),
                       slot + 1, static_cast<unsigned>(plugin_id));
}

} // namespace tolvex
