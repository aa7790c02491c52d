// The registry's list container: fixed-size entries in one block of host memory.
#include "registry/pb_obj.h"

#include <cstring>

#include "core/texts.h"
#include "platform/platform.h"

namespace tolvex {

int same_file_name(const char* a, const char* b) {
    if (!a || !b) return -1;
    if (std::strlen(a) != std::strlen(b)) return -1;
    // By characters: only a character of one byte is a letter that folds.
    while (*a) {
        const int size = platform::character_size(a);
        if (size != platform::character_size(b)) return -1;
        if (size == 1) {
            unsigned char x = static_cast<unsigned char>(*a);
            unsigned char y = static_cast<unsigned char>(*b);
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
            if (x != y) return -1;
        } else if (std::memcmp(a, b, static_cast<size_t>(size)) != 0) {
            return -1;
        }
        a += size;
        b += size;
    }
    return 0;
}

pb_Obj::pb_Obj(host_interface* host_app) : pb_Obj(host_app, sizeof(text_entry)) {}

pb_Obj::pb_Obj(host_interface* host_app, uint32_t entry_size) : host_app(host_app), entry_size(entry_size) {
    const size_t bytes = static_cast<size_t>(list_growth) * entry_size;
    buffer = allocate(bytes);
    if (buffer) {
        std::memset(buffer, 0, bytes);
        capacity = list_growth;
    }
}

pb_Obj::~pb_Obj() {
    free_block(buffer);
    buffer = nullptr;
}

const char* pb_Obj::get_text(uint32_t i) const { return static_cast<const text_entry*>(entry_at(i))->text; }

int32_t pb_Obj::get_data(uint32_t i) const { return static_cast<const text_entry*>(entry_at(i))->data; }

bool pb_Obj::add_entry(int32_t data, const char* text) {
    if (!buffer) return false;
    auto* e = static_cast<text_entry*>(entry_at(count));
    e->data = data;
    copy_text(e->text, text);
    return commit_entry();
}

int32_t pb_Obj::find_text(const char* text) const {
    if (!text) return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (same_file_name(text, get_text(i)) == 0) return static_cast<int32_t>(i);
    return -1;
}

bool pb_Obj::commit_entry() {
    if (!buffer) return false;
    if (count + 1 < capacity) {
        ++count;
        return true;
    }
    // The entry fills the last free place: grow first, so that a failed growth loses nothing and
    // the list keeps its free zeroed entry.
    const uint32_t new_capacity = capacity + list_growth;
    const size_t limit = static_cast<size_t>(-1) / entry_size;
    void* grown = new_capacity > capacity && new_capacity <= limit
                      ? reallocate(buffer, static_cast<size_t>(new_capacity) * entry_size)
                      : nullptr;
    if (!grown) {
        std::memset(entry_at(count), 0, entry_size);
        return false;
    }
    buffer = grown;
    std::memset(static_cast<char*>(buffer) + static_cast<size_t>(capacity) * entry_size, 0,
                static_cast<size_t>(list_growth) * entry_size);
    capacity = new_capacity;
    ++count;
    return true;
}

void* pb_Obj::allocate(size_t bytes) { return host_app ? host_app->allocate_memory(bytes, 0) : nullptr; }

void* pb_Obj::reallocate(void* block, size_t bytes) {
    return host_app ? host_app->reallocate_memory(block, bytes, 0) : nullptr;
}

void pb_Obj::free_block(void* block) {
    if (block && host_app) host_app->free_memory(block, 0);
}

} // namespace tolvex
