#include "core/streams.h"

#include <cstdio>
#include <cstring>

#include "core/host_application.h"
#include "tolvex/platform/host_boundary.h"

namespace reference_host {

stream_impl::stream_impl(host_application& host, std::vector<uint8_t> content)
    : host_(host), bytes_(std::move(content)) {}

bool stream_impl::is_japanese_mode() { return host_.is_japanese_mode(); }
int stream_impl::get_version() { return host_.get_version(); }
scene_interface* stream_impl::get_scene_interface() { return host_.get_scene_interface(); }
void stream_impl::message(const char* text) { host_.message(text); }
bool stream_impl::show_message_box(const char* text, bool ask) { return host_.show_message_box(text, ask); }
dialog_interface* stream_impl::create_dialog(int plugin_id) { return host_.create_dialog(plugin_id); }

void stream_impl::set_content(std::vector<uint8_t> content) {
    bytes_ = std::move(content);
    position_ = 0;
}

void stream_impl::rewind() { position_ = 0; }

void stream_impl::read(void* out, size_t n) {
    if (position_ > bytes_.size() || bytes_.size() - position_ < n) {
        // Raised as the host raises across modules: nothing in this frame owns memory.
        char text[80];
        std::snprintf(text, sizeof text, "stream: read past the end (%lu bytes)", static_cast<unsigned long>(bytes_.size()));
        tolvex::platform::raise_host_error(text);
    }
    std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
}

void stream_impl::write(const void* in, size_t n) {
    bytes_.resize(position_);
    const auto* p = static_cast<const uint8_t*>(in);
    bytes_.insert(bytes_.end(), p, p + n);
    position_ += n;
    if (on_write) on_write();
}

int32_t stream_impl::read_int() {
    uint8_t b[4];
    read(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void stream_impl::write_int(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    write(b, 4);
}

uint8_t stream_impl::read_byte() {
    uint8_t b;
    read(&b, 1);
    return b;
}

void stream_impl::write_byte(uint8_t value) { write(&value, 1); }

float stream_impl::read_float() {
    int32_t bits = read_int();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void stream_impl::write_float(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    write_int(bits);
}

} // namespace reference_host
