// A counted, growable array of fixed-size entries whose memory comes from the host.
#pragma once
#include <cstdint>

#include "sdk/host.h"

namespace tolvex {

inline constexpr uint32_t list_growth = 64;

struct text_entry {
    int32_t data;
    char text[300];
};

// 0 for the same file name (letters A-Z folded onto a-z, all other bytes as they are), -1 otherwise.
int same_file_name(const char* a, const char* b);

class pb_Obj {
public:
    explicit pb_Obj(host_interface* host_app);
    ~pb_Obj();
    pb_Obj(const pb_Obj&) = delete;
    pb_Obj& operator=(const pb_Obj&) = delete;

    uint32_t get_count() const { return count; }
    const char* get_text(uint32_t i) const;
    int32_t get_data(uint32_t i) const;
    // Stores data and text (cut to 299 characters) at the end; false when the list could not take it.
    bool add_entry(int32_t data, const char* text);
    // First index whose text is the same file name; -1 when none.
    int32_t find_text(const char* text) const;

    uint32_t count = 0;
    uint32_t capacity = 0;
    host_interface* host_app;
    void* buffer = nullptr;

protected:
    pb_Obj(host_interface* host_app, uint32_t entry_size);
    void* entry_at(uint32_t i) const { return static_cast<char*>(buffer) + static_cast<size_t>(i) * entry_size; }
    // Counts the entry written at position count and grows the block when it is then full.
    // false (nothing counted) when there is no buffer or growth failed.
    bool commit_entry();
    void* allocate(size_t bytes);
    void* reallocate(void* block, size_t bytes);
    void free_block(void* block);

private:
    uint32_t entry_size;
};

} // namespace tolvex
