// The services of the plug-in window: its controls by id, the objects the plug-in registers for
// them (the host owns those and ends them), the window rectangle. No painter is offered.
#include <stdlib.h>
#include <string.h>

#include "host.h"

// One control of the window. The four texts are separate copies owned by the record; the object is
// merely pointed to, and stays null, with plugin_id 0, until it is registered.
typedef struct {
    int id;
    enum control_kind kind;
    // Not changed after creation, so services_find can still find a control by it after the
    // plug-in has changed the label.
    char* caption; // as created
    char* label;   // as shown
    char* items;   // a popup's items, a button's menu
    char* help;
    int value;
    int menu_choice;
    int plugin_id;
    control_object* object;
} control_record;

enum { control_capacity = 128 };
// The first control_count records are in use, in order of creation. The array does not move, so a
// record's address stays good until services_free.
static control_record controls[control_capacity];
static int control_count, registered_count;
static window_rect window_place = {40, 60, 240, 200};

// The old text is freed before the new one is copied, so value must not point into the text being
// replaced, such as the result of services_items for the same control.
static void replace_text(char** text, const char* value) {
    free(*text);
    *text = copy_of(value);
}

// Returns null without an error, which suits the host's own queries. Plug-in calls go through get,
// which reports the missing id.
static control_record* find(int id) {
    for (int i = 0; i < control_count; ++i)
        if (controls[i].id == id) return &controls[i];
    return NULL;
}

// A control that is not there is a host error.
static control_record* get(int id) {
    control_record* c = find(id);
    if (!c) host_error("no control with id %d", id);
    return c;
}

static void create(int id, enum control_kind kind, const char* caption, const char* items) {
    // Ids are unique, which lets find stop at the first match. A duplicate id and a full table of
    // 128 are refused alike, with nothing changed.
    if (find(id) || control_count == control_capacity) {
        host_error("control %d cannot be created", id);
        return;
    }
    control_record* c = &controls[control_count++];
    // After services_free a reused record still holds pointers to freed texts, so it is cleared
    // before being filled.
    memset(c, 0, sizeof *c);
    c->id = id;
    c->kind = kind;
    c->caption = copy_of(caption);
    // A second copy, not a shared pointer: replacing the label frees it, and services_free frees
    // both.
    c->label = copy_of(caption);
    c->items = copy_of(items);
    c->help = copy_of("");
    // The same value services_get_menu_choice returns for an unknown id; it stays until
    // services_set_menu_choice is called.
    c->menu_choice = -1;
}

// Position and size are accepted but not stored, here and in the other create calls.
static void MEMBER services_create_button(void* self, int id, int x, int y, int width, int height, const char* caption) {
    (void)self;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    create(id, control_button, caption, "");
}

static void MEMBER services_create_popup(void* self, int id, int x, int y, int reserved, int width, const char* items) {
    (void)self;
    (void)x;
    (void)y;
    (void)reserved;
    (void)width;
    // Popups get an empty caption, so services_find tells them apart by kind and order.
    create(id, control_popup, "", items);
}

static void MEMBER services_create_static_text(void* self, int id, int x, int y, int width, int height,
                                               const char* caption) {
    (void)self;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    create(id, control_static_text, caption, "");
}

// The control must have been created first. The first registration stands: a second is an error
// and leaves the object, plug-in id and count as they were.
static void MEMBER services_register_control(void* self, int plugin_id, int id, control_object* control) {
    (void)self;
    control_record* c = get(id);
    if (!c) return;
    if (c->object) {
        host_error("control %d is registered already", id);
        return;
    }
    c->object = control;
    c->plugin_id = plugin_id;
    ++registered_count;
}

static void MEMBER services_set_control_value(void* self, int id, int value) {
    (void)self;
    control_record* c = get(id);
    if (c) c->value = value;
}

static int MEMBER services_get_control_value(void* self, int id) {
    (void)self;
    control_record* c = get(id);
    return c ? c->value : 0;
}

static void MEMBER services_set_control_help(void* self, int id, const char* text) {
    (void)self;
    control_record* c = get(id);
    if (c) replace_text(&c->help, text);
}

static void MEMBER services_set_control_label(void* self, int id, const char* text) {
    (void)self;
    control_record* c = get(id);
    if (c) replace_text(&c->label, text);
}

// Nothing is drawn; the lookup is there to report an unknown id.
static void MEMBER services_refresh_control(void* self, int id) {
    (void)self;
    get(id);
}

// Fills two slots, popup items and button menu, because both texts live in the same field. The
// control's kind is not checked, and its value and menu choice stay unchanged.
static void MEMBER services_set_items(void* self, int id, const char* items) {
    (void)self;
    control_record* c = get(id);
    if (c) replace_text(&c->items, items);
}

// Reading does not clear the choice, so it is returned again until the host sets another.
static int MEMBER services_get_menu_choice(void* self, int id) {
    (void)self;
    control_record* c = get(id);
    return c ? c->menu_choice : -1;
}

static void MEMBER services_get_window_rect(void* self, window_rect* rect) {
    (void)self;
    if (rect) *rect = window_place;
}

// The frame: the window grown by a title bar and a border.
static void MEMBER services_get_window_frame_rect(void* self, window_rect* rect) {
    (void)self;
    if (!rect) return;
    // The frame is 8 wider (4 on each side) and 26 taller (22 above, 4 below) than the window. It
    // is computed on each call, so it follows services_set_window_rect.
    rect->left = window_place.left - 4;
    rect->top = window_place.top - 22;
    rect->right = window_place.right + 4;
    rect->bottom = window_place.bottom + 4;
}

static void MEMBER services_set_window_rect(void* self, const window_rect* rect) {
    (void)self;
    // Equal edges pass, so an empty rectangle is accepted. A refused one leaves the window where
    // it was.
    if (!rect || rect->right < rect->left || rect->bottom < rect->top) {
        host_error("set_window_rect: not a rectangle");
        return;
    }
    window_place = *rect;
}

static void MEMBER services_refresh_window(void* self) { (void)self; }

static const slot_fn services_table[] = {
    BASE_SLOTS,
    SLOT(services_create_button),
    SLOT(services_create_popup),
    SLOT(services_create_static_text),
    SLOT(services_register_control),
    SLOT(services_set_control_value),
    SLOT(services_get_control_value),
    SLOT(services_set_control_help),
    SLOT(services_set_control_label),
    SLOT(services_refresh_control),
    SLOT(services_set_items), // set_popup_items
    SLOT(services_set_items), // set_button_menu
    SLOT(services_get_menu_choice),
    SLOT(services_get_window_rect),
    SLOT(services_get_window_frame_rect),
    SLOT(services_set_window_rect),
    SLOT(services_refresh_window),
};
// 5 base slots and 16 entries make 21. The count is checked but not the order, which callers
// depend on.
_Static_assert(TABLE_SIZE(services_table) == 21, "the window services' slots");

static host_object services;

// Initialised on the first call; later calls return the same object, with no reference added.
void* services_object(void) {
    if (!services.table) object_init_kept(&services, services_table, "window services");
    return &services;
}

int services_created(void) { return control_count; }
int services_registered(void) { return registered_count; }

int services_find(enum control_kind kind, const char* caption, int nth) {
    for (int i = 0; i < control_count; ++i) {
        const control_record* c = &controls[i];
        if (c->kind != kind || (caption && strcmp(c->caption, caption) != 0)) continue;
        // nth counts matches from 0 and goes down only on a match. With buttons A, B, A, asking
        // for caption A and nth 1 passes the first A, skips B and returns the last. A null caption
        // matches any.
        if (nth-- == 0) return c->id;
    }
    // 0 stands for not found, so a control the host needs to find this way should have a non-zero
    // id.
    return 0;
}

int services_id_at(int index) { return index >= 0 && index < control_count ? controls[index].id : 0; }

// Null means either an unknown id or a control with no object registered. The pointer is borrowed.
control_object* services_control(int id) {
    control_record* c = find(id);
    return c ? c->object : NULL;
}

int services_control_plugin_id(int id) {
    control_record* c = find(id);
    return c ? c->plugin_id : 0;
}

// The text belongs to the record and is valid until the items are replaced or services_free runs.
const char* services_items(int id) {
    control_record* c = find(id);
    return c ? c->items : "";
}

// Stores the value as if the user had set it, without telling the control object; an unknown id is
// ignored.
void services_set_value(int id, int value) {
    control_record* c = find(id);
    if (c) c->value = value;
}

void services_set_menu_choice(int id, int choice) {
    control_record* c = find(id);
    if (c) c->menu_choice = choice;
}

// The records only: the control objects are ended by the host's program beforehand.
void services_free(void) {
    for (int i = 0; i < control_count; ++i) {
        free(controls[i].caption);
        free(controls[i].label);
        free(controls[i].items);
        free(controls[i].help);
    }
    // With a count of 0 the old records are out of reach and the ids can be used again. The window
    // rectangle is kept.
    control_count = registered_count = 0;
}
