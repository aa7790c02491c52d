// Host dialogs: items by id, values kept by the host for dialogs created with a plug-in id.
// Slots: the base's five, then the operations in the order declared.
#pragma once
#include "unknown.h"

enum class dialog_item_kind : int32_t {
    integer = 0,
    check_box = 1,
    real_number = 2,
    choice = 3, // label "Label/choice 0/choice 1/..."
    text = 4,
    group_begin = 5,
    group_end = 6,
};

// A get on an item that has no value (never set, nothing kept) leaves the caller's variable as it is.
class dialog_interface : public unknown_interface {
public:
    virtual void set_title(const char* title) = 0;
    virtual void append_item(int id, dialog_item_kind kind, const char* label) = 0;
    // Takes the values the host keeps for the dialog's id (no effect for id 0).
    virtual void finish_items() = 0;
    // Shows the dialog; true when the user confirmed (the host then keeps its values).
    virtual bool ask() = 0;
    virtual void get_bool(int id, bool& value) = 0;
    virtual void get_int(int id, int& value) = 0;
    virtual void get_float(int id, float& value) = 0;
    virtual void get_choice(int id, int& value) = 0;
    // The text of a text item into buffer; false (buffer unchanged) when the item has no text.
    virtual bool get_text(int id, char* buffer, int size) = 0;
    virtual void set_bool(int id, bool value) = 0;
    virtual void set_int(int id, int value) = 0;
    virtual void set_float(int id, float value) = 0;
    virtual void set_choice(int id, int value) = 0;
    virtual void set_text(int id, const char* value) = 0;
    // Second setters: also make the value the one kept for the item.
    virtual void set_int_also(int id, int value) = 0;
    virtual void set_bool_also(int id, bool value) = 0;
    // Keeps the dialog's current values for its id.
    virtual void store_values() = 0;
};
