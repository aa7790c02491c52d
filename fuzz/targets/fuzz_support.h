// Small host objects for the fuzz targets: a host whose memory is malloc's, a stream over given
// bytes (little-endian primitives, reading past the end throws host_error, as the host's streams
// do) and a scene that hands out that stream. Everything else answers nothing.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdk/sdk.h"

namespace fuzz {

// Objects live on the fuzz target's stack: reference counts only count.
template <class Base>
class held : public Base {
public:
    // Neither count ever reaches 0, so code that gives up its last reference cannot end the
    // object's life; the scope that declared it does.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    // Hands the object back unfreed, since deleting an object that lives on the stack would
    // corrupt the process.
    void* destroy(unsigned) override { return this; }
};

template <class Base>
class quiet_service : public held<Base> {
public:
    bool is_japanese_mode() override { return japanese; }
    // Above 36035, so code that consults plug-in modules only beyond that version does ask for
    // them here, and then gets a count of 0.
    int get_version() override { return 40000; }
    scene_interface* get_scene_interface() override { return nullptr; }
    void message(const char*) override {}
    bool show_message_box(const char*, bool) override { return false; }
    dialog_interface* create_dialog(int) override { return nullptr; }
    bool japanese = false;
};

class host : public quiet_service<host_interface> {
public:
    window_services_interface* get_window_services() override { return nullptr; }
    void* get_window_handle() override { return nullptr; }
    // The three memory calls share the C heap and ignore their last argument. Reallocating a null
    // block is a fresh allocation; if realloc fails the answer is null and the old block stays
    // allocated.
    void* allocate_memory(size_t bytes, int) override { return std::malloc(bytes); }
    void* reallocate_memory(void* block, size_t bytes, int) override { return std::realloc(block, bytes); }
    void free_memory(void* block, int) override { std::free(block); }
    int count_plugin_modules() override { return 0; }
    plugin_module_interface* get_plugin_module(int) override { return nullptr; }
};

class byte_stream : public quiet_service<stream_interface> {
public:
    // Copies the input, so writes never touch the caller's bytes. A null pointer with size 0 gives
    // an empty stream, ready for writing.
    byte_stream(const uint8_t* data, size_t size) : bytes(data, data + size) {}
    void rewind() override { position = 0; }
    int32_t read_int() override {
        uint32_t v = 0;
        take(&v, 4);
        return static_cast<int32_t>(v);
    }
    uint8_t read_byte() override {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    float read_float() override {
        float v = 0;
        take(&v, 4);
        return v;
    }
    void write_int(int32_t v) override { put(&v, 4); }
    void write_byte(uint8_t v) override { put(&v, 1); }
    void write_float(float v) override { put(&v, 4); }

    std::vector<uint8_t> bytes;
    // Stays at or below bytes.size(): take checks before it advances, and put advances by exactly
    // what it appended. The subtraction in take relies on this, as it would wrap around otherwise.
    size_t position = 0;

private:
    void take(void* out, size_t n) {
        // A short read consumes nothing. With 6 bytes, one read_int moves to position 4; a second
        // finds 2 bytes left and throws, yet two read_byte calls still succeed.
        if (bytes.size() - position < n) throw host_error("read past the end of the stream");
        std::memcpy(out, bytes.data() + position, n);
        position += n;
    }
    void put(const void* in, size_t n) {
        // Writing cuts off everything after the position before it appends. After a rewind, one
        // write_byte into an 8-byte stream leaves a single byte, so a rewritten record keeps no
        // old tail.
        bytes.resize(position);
        const auto* p = static_cast<const uint8_t*>(in);
        bytes.insert(bytes.end(), p, p + n);
        position += n;
    }
};

class scene : public quiet_service<scene_interface> {
public:
    void get_scene_name(char* buffer, int size) override {
        if (size > 0) buffer[0] = '\0';
    }
    bool is_scene_available() override { return true; }
    bool get_modified() override { return false; }
    void set_modified(bool) override {}
    // The id is ignored, and reading and creating give the same stream, so what is written through
    // the scene can be read back through it.
    stream_interface* get_attribute_stream(int) override { return stream; }
    stream_interface* create_attribute_stream(int) override { return stream; }
    rendering_interface* get_rendering_interface() override { return nullptr; }
    animation_settings_interface* get_animation_settings() override { return nullptr; }
    int get_frame_count() override { return 1; }
    void set_frame_count(int, bool) override {}
    camera_interface* get_camera() override { return nullptr; }
    void get_camera_matrix(float matrix[16]) override {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, which makes this the
        // identity.
        for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    void set_scene_frame(float) override {}
    void update_views() override {}
    progress_dialog_interface* create_progress_dialog(const char*) override { return nullptr; }
    shape_interface* get_active_shape() override { return nullptr; }
    effector_stream_store_interface* get_effector_stream_store() override { return nullptr; }

    // Not owned: the target's stream must outlive its use here. It may be swapped between calls,
    // for example to write a record to a different stream than it was read from.
    stream_interface* stream = nullptr;
};

// A text of at most max bytes that ends inside its buffer (the fuzz input is not terminated).
inline bool terminated_within(const char* text, size_t max) { return std::memchr(text, '\0', max) != nullptr; }

// The do/while form makes the check one statement, so it can follow an if without braces. It
// aborts rather than throws, so no catch block in a target can swallow a failure.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

} // namespace fuzz
