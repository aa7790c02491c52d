#include "effects/consistency.h"

#include "core/window_view.h"
#include "platform/host_boundary.h"
#include "registry/pb_id.h"
#include "settings/records.h"

namespace tolvex {

namespace {

// Position (counted from 1) of the last effector_list entry with that plug-in id; 0 when none.
int list_position_of(int plugin_id) {
    if (!effector_list_ref) return 0;
    int position = 0;
    for (uint32_t j = 0; j < effector_list_ref->get_count(); ++j)
        if (effector_list_ref->record_at(j)->plugin_id == plugin_id) position = static_cast<int>(j) + 1;
    return position;
}

// The effector popup shows the effector of the slot chosen in the slot popup.
void show_chosen_slot(const effector_selection_record& record) {
    if (!effector_slot_menu || !effector_slot_menu->services) return;
    const int slot = effector_slot_menu->services->get_control_value(effector_slot_menu->id);
    if (slot < 0 || slot >= slot_count) return;
    show_slot_effector(record, slot);
}

} // namespace

bool resolve_effector_mismatch(scene_interface* scene, effector_selection_record& record, int first_position,
                               rendering_interface* rendering) {
    const bool japanese = scene->is_japanese_mode();
    ref_ptr<dialog_interface> dialog(scene->create_dialog(0));
    if (!dialog) return false;
    dialog->set_title(tr(japanese, "Not consistent with entried effectors of rendering option", "エフェクタ指定が一致していません"));
    dialog->append_item(0, dialog_item_kind::choice,
                        tr(japanese,
                           "Entried Effectors/Keep present selection ans finish/Priority TOLVEX setting/Priority "
                           "rendering option/Force",
                           "エフェクタ指定/そのままで終了/TOLVEXの指定を優先する/レンダリングオプションの指定を優先する/そのまま"
                           "で強行"));
    dialog->finish_items();
    dialog->set_choice(0, 0);
    if (!dialog->ask()) return false;
    int choice = 0;
    dialog->get_choice(0, choice);
    if (first_position < 0) first_position = 0;

    switch (choice) {
    case 1: // the controller's slots into the rendering options
        for (int p = first_position; p < slot_count; ++p) {
            try {
                platform::host_call([&] { rendering->set_effector_plugin_id(p, record.slot_plugin_id[p]); });
            } catch (const host_error&) {
                break; // the chain has no such position
            }
        }
        return true;
    case 2: { // the rendering options' chain into the controller's slots
        int p = first_position;
        for (; p < slot_count && p < rendering->count_effectors(); ++p) {
            const int id = rendering->get_effector_plugin_id(p);
            record.slot_plugin_id[p] = id;
            // A plug-in that is not installed keeps its id and gets no position.
            if (id != 0) record.slot_position[p] = list_position_of(id);
        }
        for (; p < slot_count; ++p) record.slot_plugin_id[p] = 0;
        write_effector_record(scene, record);
        show_chosen_slot(record);
        return true;
    }
    case 3: // "Force"
        return true;
    default: // "Keep present selection ans finish"
        return false;
    }
}

} // namespace tolvex
