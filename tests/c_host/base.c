// The base slots every host object shares: no other interface, counted references, the
// destroying destructor.
#include <stdlib.h>
#include <string.h>

#include "host.h"

// Gives host objects one reference to start with and ends them when the last is released. The
// release goes through the object's own table, so a table may supply another destroy. Releases
// beyond the count are tallied here beside objects made and ended, which lets the closing checks
// compare them.
object_counts host_object_counts;

int32_t MEMBER object_query(host_object* self, const interface_id* iid, void** out) {
    (void)self;
    (void)iid;
    if (out) *out = NULL;
    return NO_INTERFACE;
}

int32_t MEMBER object_add_ref(host_object* self) { return ++self->refs; }

int32_t MEMBER object_release(host_object* self) {
    // The host's own reference to a kept object cannot be released: with kept set and refs at 1
    // the count stays 1 and the call is recorded instead.
    if (self->refs <= 0 || (self->kept && self->refs == 1)) {
        ++host_object_counts.over_released;
        printf("  host: the %s was released once more than it was referenced\n", self->kind);
        return self->refs;
    }
    const int32_t left = --self->refs;
    if (left == 0) SLOT_AT(destroy_fn, self, slot_destroy)(self, DESTROY_FREE);
    return left;
}

// A kept object is ended by the host alone: the slot answers its address and leaves it.
void* MEMBER object_destroy(host_object* self, unsigned flags) {
    if (self->kept) return self;
    // The end hook runs before the free, while the object's fields are still there to read.
    if (self->end) self->end(self);
    ++host_object_counts.ended;
    if (flags & DESTROY_FREE) free(self);
    return self;
}

bool MEMBER object_is_valid(host_object* self) {
    (void)self;
    return true;
}

void object_init_kept(host_object* object, slot_fn const* table, const char* kind) {
    object->table = table;
    object->refs = 1;
    object->kept = true;
    object->end = NULL;
    object->kind = kind;
}

void* object_make(size_t size, slot_fn const* table, const char* kind, void (*end)(host_object*)) {
    host_object* object = calloc(1, size);
    if (!object) return NULL;
    object->table = table;
    object->refs = 1;
    object->kept = false;
    object->end = end;
    object->kind = kind;
    ++host_object_counts.made;
    return object;
}

char* copy_of(const char* text) {
    if (!text) text = "";
    const size_t n = strlen(text) + 1;
    char* copy = malloc(n);
    if (copy) memcpy(copy, text, n);
    return copy;
}
