// The host application object: language and version, message output and boxes, real host memory,
// dialogs with the values the host keeps per plug-in id, the window services and no built-in
// plug-in modules.
#include <stdlib.h>
#include <string.h>

#include "host.h"

enum { host_version = 36500 };

// ---- messages and boxes ----

enum { kept_messages = 256 };
static char* messages[kept_messages];
static int message_count, box_count, question_count;

int host_message_count(void) { return message_count; }
int host_box_count(void) { return box_count; }
int host_question_count(void) { return question_count; }

int host_messages_with(const char* part) {
    int n = 0;
    for (int i = 0; i < message_count && i < kept_messages; ++i)
        if (strstr(messages[i], part)) ++n;
    return n;
}

bool MEMBER service_is_japanese_mode(void* self) {
    (void)self;
    return false;
}

int MEMBER service_get_version(void* self) {
    (void)self;
    return host_version;
}

void* MEMBER service_get_scene_interface(void* self) {
    (void)self;
    void* scene = scene_object();
    object_add_ref(scene);
    return scene;
}

void MEMBER service_message(void* self, const char* text) {
    (void)self;
    printf("  host message: %s\n", text ? text : "(null)");
    if (message_count < kept_messages) messages[message_count] = copy_of(text);
    ++message_count;
}

// Boxes are shown; questions are answered no (the steps never need a yes).
bool MEMBER service_show_message_box(void* self, const char* text, bool ask) {
    (void)self;
    printf("  host %s: %s\n", ask ? "question (answered no)" : "box", text ? text : "(null)");
    if (ask) {
        ++question_count;
        return false;
    }
    ++box_count;
    return true;
}

// ---- dialogs ----

typedef struct {
    int id;
    bool has_value;
    int32_t number; // integers, choices and check boxes
    float real;
    char* text;
} dialog_item;

enum { dialog_item_capacity = 64 };
typedef struct {
    host_object base;
    int plugin_id;
    char* title;
    dialog_item items[dialog_item_capacity];
    int count;
} dialog;

// The values the host keeps, by plug-in id and item id.
typedef struct {
    int plugin_id;
    dialog_item item;
} kept_value;
enum { kept_value_capacity = 256 };
static kept_value kept_values[kept_value_capacity];
static int kept_count, asked_count;

int host_dialogs_asked(void) { return asked_count; }

static void copy_item(dialog_item* to, const dialog_item* from) {
    free(to->text);
    *to = *from;
    to->text = from->text ? copy_of(from->text) : NULL;
}

static dialog_item* item_of(dialog* d, int id) {
    for (int i = 0; i < d->count; ++i)
        if (d->items[i].id == id) return &d->items[i];
    if (d->count == dialog_item_capacity) return NULL;
    dialog_item* item = &d->items[d->count++];
    memset(item, 0, sizeof *item);
    item->id = id;
    return item;
}

static const dialog_item* valued_item(dialog* d, int id) {
    for (int i = 0; i < d->count; ++i)
        if (d->items[i].id == id && d->items[i].has_value) return &d->items[i];
    return NULL;
}

static void keep(int plugin_id, const dialog_item* item) {
    if (plugin_id == 0 || !item || !item->has_value) return;
    for (int k = 0; k < kept_count; ++k)
        if (kept_values[k].plugin_id == plugin_id && kept_values[k].item.id == item->id) {
            copy_item(&kept_values[k].item, item);
            return;
        }
    if (kept_count == kept_value_capacity) return;
    kept_values[kept_count].plugin_id = plugin_id;
    memset(&kept_values[kept_count].item, 0, sizeof(dialog_item));
    copy_item(&kept_values[kept_count].item, item);
    ++kept_count;
}

static void MEMBER dialog_set_title(dialog* self, const char* title) {
    free(self->title);
    self->title = copy_of(title);
}

static void MEMBER dialog_append_item(dialog* self, int id, int32_t kind, const char* label) {
    (void)kind;
    (void)label;
    item_of(self, id);
}

static void MEMBER dialog_finish_items(dialog* self) {
    if (self->plugin_id == 0) return;
    for (int k = 0; k < kept_count; ++k)
        if (kept_values[k].plugin_id == self->plugin_id) {
            dialog_item* item = item_of(self, kept_values[k].item.id);
            if (item) copy_item(item, &kept_values[k].item);
        }
}

// Nobody answers a dialog here: every one is cancelled.
static bool MEMBER dialog_ask(dialog* self) {
    ++asked_count;
    printf("  host dialog (cancelled): %s\n", self->title ? self->title : "");
    return false;
}

static void MEMBER dialog_get_bool(dialog* self, int id, bool* value) {
    const dialog_item* item = valued_item(self, id);
    if (item && value) *value = item->number != 0;
}

static void MEMBER dialog_get_int(dialog* self, int id, int* value) {
    const dialog_item* item = valued_item(self, id);
    if (item && value) *value = item->number;
}

static void MEMBER dialog_get_float(dialog* self, int id, float* value) {
    const dialog_item* item = valued_item(self, id);
    if (item && value) *value = item->real;
}

static bool MEMBER dialog_get_text(dialog* self, int id, char* buffer, int size) {
    const dialog_item* item = valued_item(self, id);
    if (!item || !item->text || !buffer || size <= 0) return false;
    strncpy(buffer, item->text, (size_t)size - 1);
    buffer[size - 1] = '\0';
    return true;
}

static void set_number(dialog* d, int id, int32_t number, float real) {
    dialog_item* item = item_of(d, id);
    if (!item) return;
    item->number = number;
    item->real = real;
    item->has_value = true;
}

static void MEMBER dialog_set_bool(dialog* self, int id, bool value) { set_number(self, id, value ? 1 : 0, 0); }
static void MEMBER dialog_set_int(dialog* self, int id, int value) { set_number(self, id, value, 0); }
static void MEMBER dialog_set_float(dialog* self, int id, float value) { set_number(self, id, 0, value); }

static void MEMBER dialog_set_text(dialog* self, int id, const char* value) {
    dialog_item* item = item_of(self, id);
    if (!item) return;
    free(item->text);
    item->text = copy_of(value);
    item->has_value = true;
}

static void MEMBER dialog_set_int_also(dialog* self, int id, int value) {
    dialog_set_int(self, id, value);
    keep(self->plugin_id, item_of(self, id));
}

static void MEMBER dialog_set_bool_also(dialog* self, int id, bool value) {
    dialog_set_bool(self, id, value);
    keep(self->plugin_id, item_of(self, id));
}

static void MEMBER dialog_store_values(dialog* self) {
    for (int i = 0; i < self->count; ++i) keep(self->plugin_id, &self->items[i]);
}

static const slot_fn dialog_table[] = {
    BASE_SLOTS,
    SLOT(dialog_set_title),
    SLOT(dialog_append_item),
    SLOT(dialog_finish_items),
    SLOT(dialog_ask),
    SLOT(dialog_get_bool),
    SLOT(dialog_get_int),
    SLOT(dialog_get_float),
    SLOT(dialog_get_int), // get_choice: a choice is kept as its number
    SLOT(dialog_get_text),
    SLOT(dialog_set_bool),
    SLOT(dialog_set_int),
    SLOT(dialog_set_float),
    SLOT(dialog_set_int), // set_choice
    SLOT(dialog_set_text),
    SLOT(dialog_set_int_also),
    SLOT(dialog_set_bool_also),
    SLOT(dialog_store_values),
};
_Static_assert(TABLE_SIZE(dialog_table) == 22, "the dialog's slots");

static void end_dialog(host_object* object) {
    dialog* d = (dialog*)object;
    free(d->title);
    for (int i = 0; i < d->count; ++i) free(d->items[i].text);
}

void* MEMBER service_create_dialog(void* self, int plugin_id) {
    (void)self;
    dialog* d = object_make(sizeof(dialog), dialog_table, "dialog", end_dialog);
    if (d) d->plugin_id = plugin_id;
    return d;
}

// ---- memory ----

static void** blocks;
static size_t block_count, block_capacity;
static int foreign_frees;

size_t host_blocks_outstanding(void) { return block_count; }
int host_foreign_frees(void) { return foreign_frees; }

static bool remember_block(void* block) {
    if (block_count == block_capacity) {
        const size_t capacity = block_capacity ? 2 * block_capacity : 64;
        void** grown = realloc(blocks, capacity * sizeof *grown);
        if (!grown) return false;
        blocks = grown;
        block_capacity = capacity;
    }
    blocks[block_count++] = block;
    return true;
}

static bool forget_block(void* block) {
    for (size_t i = 0; i < block_count; ++i)
        if (blocks[i] == block) {
            blocks[i] = blocks[--block_count];
            return true;
        }
    return false;
}

static void* MEMBER host_allocate_memory(void* self, size_t bytes, int reserved) {
    (void)self;
    (void)reserved;
    void* block = malloc(bytes ? bytes : 1);
    if (block && !remember_block(block)) {
        free(block);
        return NULL;
    }
    return block;
}

// The old block stays valid when no memory can be had.
static void* MEMBER host_reallocate_memory(void* self, void* block, size_t bytes, int reserved) {
    if (!block) return host_allocate_memory(self, bytes, reserved);
    if (!forget_block(block)) {
        ++foreign_frees;
        printf("  host: reallocate_memory of a block the host did not give\n");
        return NULL;
    }
    void* moved = realloc(block, bytes ? bytes : 1);
    remember_block(moved ? moved : block);
    return moved;
}

static void MEMBER host_free_memory(void* self, void* block, int reserved) {
    (void)self;
    (void)reserved;
    if (!block) return;
    if (!forget_block(block)) {
        ++foreign_frees;
        printf("  host: free_memory of a block the host did not give\n");
        return;
    }
    free(block);
}

// The blocks plug-ins kept go back with the host's own texts.
void host_application_free(void) {
    for (size_t i = 0; i < block_count; ++i) free(blocks[i]);
    free(blocks);
    blocks = NULL;
    block_count = block_capacity = 0;
    for (int i = 0; i < message_count && i < kept_messages; ++i) free(messages[i]);
    message_count = 0;
    for (int k = 0; k < kept_count; ++k) free(kept_values[k].item.text);
    kept_count = 0;
}

// ---- the host object ----

static void* window_services;

void host_set_window_services(void* services) { window_services = services; }

static void* MEMBER host_get_window_services(void* self) {
    (void)self;
    return window_services;
}

// No system pickers to own.
static void* MEMBER host_get_window_handle(void* self) {
    (void)self;
    return NULL;
}

static int MEMBER host_count_plugin_modules(void* self) {
    (void)self;
    return 0;
}

static void* MEMBER host_get_plugin_module(void* self, int index) {
    (void)self;
    (void)index;
    return NULL;
}

static const slot_fn host_table[] = {
    BASE_SLOTS,
    SERVICE_SLOTS,
    SLOT(host_get_window_services),
    SLOT(host_get_window_handle),
    SLOT(host_allocate_memory),
    SLOT(host_reallocate_memory),
    SLOT(host_free_memory),
    SLOT(host_count_plugin_modules),
    SLOT(host_get_plugin_module),
};
_Static_assert(TABLE_SIZE(host_table) == host_slots, "the host's slots");

static host_object application;

void* host_application(void) {
    if (!application.table) object_init_kept(&application, host_table, "host application");
    return &application;
}
