// Attribute, effector and settings streams of the reference host.
// Format: a byte vector; int and float are 4 bytes little-endian, byte is 1 byte. A write after
// rewind cuts the content at the write position, so writing from the start replaces it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "sdk/implements.h"
#include "sdk/scene.h"

namespace reference_host {

class host_application;

class stream_impl : public implements<stream_interface> {
public:
    explicit stream_impl(host_application& host, std::vector<uint8_t> content = {});

    // service_interface: answered by the stream's host
    bool is_japanese_mode() override;
    int get_version() override;
    scene_interface* get_scene_interface() override;
    void message(const char* text) override;
    bool show_message_box(const char* text, bool ask) override;
    dialog_interface* create_dialog(int plugin_id) override;

    void rewind() override;
    int32_t read_int() override;
    void write_int(int32_t value) override;
    uint8_t read_byte() override;
    void write_byte(uint8_t value) override;
    float read_float() override;
    void write_float(float value) override;

    const std::vector<uint8_t>& content() const { return bytes_; }
    void set_content(std::vector<uint8_t> content);
    size_t position() const { return position_; }
    // Called after every write (the owner marks the scene modified, the shape notifies).
    std::function<void()> on_write;

private:
    void read(void* out, size_t n);
    void write(const void* in, size_t n);

    host_application& host_;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

using stream_map = std::map<int, ref_ptr<stream_impl>>;

} // namespace reference_host
