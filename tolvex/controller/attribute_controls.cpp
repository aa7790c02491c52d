// The attribute popup and buttons, and the effector-chain controls of the third row.
#include "controller/attribute_controls.h"

#include "controller/control_texts.h"
#include "controller/handler_guard.h"
#include "core/window_view.h"
#include "registry/loaded_plugin.h"
#include "settings/records.h"

namespace tolvex {

namespace {

// Answers the attribute and effector controls by turning a list position into a plug-in, opening
// its dialog and recording the outcome. Positions count from 1 and 0 means none; list_entry gives
// null for a missing list, for 0 and for a position past the end. The attribute handlers work on
// the active shape and mirror on the buttons what it carries. The effector handlers keep one
// choice per slot in a record read and written through the scene, and they read it before changing
// a slot so that the other slots keep their values.
const id_record* list_entry(const pb_ID* list, int position_from_1) {
    if (!list || position_from_1 < 1 || static_cast<uint32_t>(position_from_1) > list->get_count()) return nullptr;
    return list->record_at(static_cast<uint32_t>(position_from_1 - 1));
}

bool carries_attribute(shape_interface* shape, int plugin_id) {
    if (!shape) return false;
    // Only the presence of the stream counts; the ref_ptr gives the reference back when the
    // function ends.
    ref_ptr<stream_interface> stream(shape->find_attribute_stream(plugin_id));
    return static_cast<bool>(stream);
}

// Changes the assigned position and the caption together; a p of 0 marks the button as free, which
// is what remember_attribute searches for. The caption passes through show_control_label, which
// keeps a copy, so the caller's text need not outlive the call.
void show_assignment(attribute_button_class* button, int p, const char* caption) {
    button->assigned = p;
    show_control_label(button->services, button->id, caption);
    button->services->refresh_control(button->id);
}

// Runs the attribute plug-in's dialog for the active shape; a fault inside it is reported.
// The entry's own implementation index is passed (not "any index"): a library's create_interface
// is asked for exactly the implementation that the list names.
void ask_attribute(const interface_id& iid, const id_record& entry) {
    pb_Loaded_PLUGIN list(host_app);
    list.append(iid, entry.plugin_id, entry.index, *attribute_list_ref);
    // An entry that was not appended, or whose load returns false, ends the call without a dialog
    // or a message.
    if (list.get_count() == 0 || !list.load(0)) return;
    list.attribute_ask_shape(0);
}

int slot_of_menu() {
    if (!effector_slot_menu) return 0;
    int slot = effector_slot_menu->services->get_control_value(effector_slot_menu->id);
    // A value outside the slots falls back to slot 0, so callers can index the record's arrays
    // with the result unchecked.
    return slot >= 0 && slot < slot_count ? slot : 0;
}

int effector_of_menu() {
    if (!effector_menu) return 0;
    return effector_menu->services->get_control_value(effector_menu->id);
}

void ask_own_effector_section(scene_interface* scene) {
    ref_ptr<dialog_interface> dialog(scene->create_dialog(own_effector_plugin_id));
    if (!dialog) return;
    const bool ja = scene->is_japanese_mode();
    dialog->set_title(tr(ja, "Select section number", "保存先セクションの選択"));
    dialog->append_item(0, dialog_item_kind::choice,
                        tr(ja, "Section for Save/section 0/section 1/section 2/section 3/section 4/section 5",
                           "保存先セクション/セクション０/セクション１/セクション２/セクション３/セクション４/セクション５"));
    dialog->finish_items();
    if (dialog->ask()) {
        int section = 0;
        dialog->get_choice(0, section);
    }
}

} // namespace

bool refresh_attribute_buttons(shape_interface* shape) {
    if (!attribute_buttons[0]) return false;
    int b = 0;
    // p walks the list while b moves on only after a match. For a shape carrying the attributes at
    // positions 2 and 5, buttons 0 and 1 get 2 and 5, and the loop below clears the rest. A null
    // shape carries nothing, so it clears them all.
    for (int p = 1; b < attribute_button_count && attribute_list_ref &&
                    static_cast<uint32_t>(p) <= attribute_list_ref->get_count();
         ++p) {
        const id_record* entry = list_entry(attribute_list_ref, p);
        if (!carries_attribute(shape, entry->plugin_id)) continue;
        show_assignment(attribute_buttons[b], p, entry->name);
        ++b;
    }
    for (; b < attribute_button_count; ++b)
        if (attribute_buttons[b]) show_assignment(attribute_buttons[b], 0, no_attribute_caption);
    return true;
}

void remember_attribute(scene_interface* scene, int p) {
    const id_record* entry = list_entry(attribute_list_ref, p);
    if (!scene || !entry) return;
    shape_interface* shape = scene->get_active_shape();
    if (!shape) return;
    if (carries_attribute(shape, entry->plugin_id)) {
        // The search runs in button order and stops at a button that already shows p or was not
        // made yet. When no button is free, the attribute simply stays without one.
        for (attribute_button_class* button : attribute_buttons) {
            if (!button || button->assigned == p) return;
            if (button->assigned == 0) {
                show_assignment(button, p, entry->name);
                return;
            }
        }
        return;
    }
    for (attribute_button_class* button : attribute_buttons) {
        if (button && button->assigned == p) {
            show_assignment(button, 0, no_attribute_caption);
            return;
        }
    }
}

void sel_attribute_menu_class::handle() {
    run_handler([&] {
        const int p = services->get_control_value(id);
        if (p == 0) return;
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene) return;
        const id_record* entry = list_entry(attribute_list_ref, p);
        if (!entry) return;
        // The host error is caught here and not left to run_handler, so that after a failed dialog
        // the popup is still reset and the buttons still follow the shape.
        try {
            ask_attribute(attribute_iid, *entry);
        } catch (const host_error& e) {
            report_to_host(e.what());
        }
        // Puts the popup back on entry 0, which the check above ignores. p was read earlier, so
        // remember_attribute still receives the chosen position.
        services->set_control_value(id, 0);
        services->refresh_control(id);
        remember_attribute(scene.get(), p);
    });
}

void attribute_button_class::handle() {
    run_handler([&] {
        // A free button has assigned 0, for which list_entry gives null, so clicking it does
        // nothing.
        const id_record* entry = list_entry(attribute_list_ref, assigned);
        if (!entry) return;
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene) return;
        try {
            ask_attribute(iid, *entry);
        } catch (const host_error& e) {
            report_to_host(e.what());
        }
        services->refresh_control(id);
    });
}

void sel_num_menu_class::handle() {
    run_handler([&] {
        const int slot = services->get_control_value(id);
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene || slot < 0 || slot >= slot_count) return;
        effector_selection_record record = initial_effector_record(scene.get());
        if (!read_effector_record(scene.get(), record)) return;
        if (!effector_list_ref || effector_list_ref->get_count() == 0) return;
        if (static_cast<uint32_t>(slot) > effector_list_ref->get_count()) return;
        show_slot_effector(record, slot);
    });
}

void sel_effector_menu_class::handle() {
    run_handler([&] {
        const int p = services->get_control_value(id);
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene) return;
        effector_selection_record record = initial_effector_record(scene.get());
        // A failed read does not end this handler, unlike the other two effector handlers: the
        // choice is then stored on top of the initial record.
        read_effector_record(scene.get(), record);
        const int slot = slot_of_menu();
        const id_record* entry = list_entry(effector_list_ref, p);
        // Entry 0 is valid and empties the slot. Any other position without an entry must stop
        // here, before it reaches the record and before entry is dereferenced.
        if (p < 0 || (p != 0 && !entry)) return;
        record.slot_position[slot] = p;
        record.slot_plugin_id[slot] = p == 0 ? 0 : entry->plugin_id;
        write_effector_record(scene.get(), record);
        if (scene->get_version() <= 36077) return;
        ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
        // The scene's rendering settings are changed only for a slot they already have: with 2
        // effectors, slots 0 and 1 are updated, while a choice for slot 2 stays in the record
        // alone.
        if (rendering && slot < rendering->count_effectors())
            rendering->set_effector_plugin_id(slot, record.slot_plugin_id[slot]);
    });
}

void but_pref_button_class::handle() {
    run_handler([&] {
        ref_ptr<scene_interface> scene = current_scene();
        if (!scene) return;
        effector_selection_record record = initial_effector_record(scene.get());
        if (!read_effector_record(scene.get(), record)) return;
        const int slot = slot_of_menu();
        const int p = effector_of_menu();
        if (p == 0) return;
        const id_record* entry = list_entry(effector_list_ref, p);
        if (!entry) return;
        record.slot_position[slot] = p;
        write_effector_record(scene.get(), record);
        // This one effector is asked through the dialog built above; the return keeps it from also
        // being loaded through the plug-in list.
        if (entry->plugin_id == own_effector_plugin_id) {
            ask_own_effector_section(scene.get());
            return;
        }
        pb_Loaded_PLUGIN list(host_app);
        list.append(effector_iid, entry->plugin_id, entry->index, *effector_list_ref);
        if (list.get_count() == 0) return;
        list.effector_ask(0);
    });
}

} // namespace tolvex
