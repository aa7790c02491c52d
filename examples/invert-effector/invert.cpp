// "Invert": an effector that inverts the red, green and blue of every pixel against a level (255 by
// default: new = level - old, at least 0) and keeps alpha. Its settings dialog asks for the level,
// which it keeps in its settings stream. It cooperates with the TOLVEX controller through the three
// cooperation exports (built in by tolvex_add_effector ... COOPERATION): it knows the frame that
// TOLVEX runs it over, and leaves a frame alone that TOLVEX renders itself. Before its work it asks
// the host for a pixel outside the image on purpose, catches the host error and goes on.
#include <string>
#include <vector>

#include "sdk/cooperation.h"
#include "sdk/entry_points.h"
#include "sdk/host_call.h"
#include "sdk/plugin.h"

namespace {

// The host keeps an effector's settings under its plug-in id: take a number of your own.
constexpr int invert_plugin_id = 0x45000001;
// The settings stream: this tag, then the level.
constexpr int32_t settings_tag = 0x544E5649; // "IVNT"
constexpr int default_level = 255;

using tolvex_sdk::host_call;

class invert final : public implements<effector_interface> {
public:
    explicit invert(host_interface* host) : host_(host) {}

    int get_plugin_id() override { return invert_plugin_id; }

    // A run begins: a rendering of the host, or TOLVEX over kept frames. settings is the
    // effector's settings stream, which also answers the host's services (messages, the scene).
    void effector_begin(render_object_interface*, stream_interface* settings) override {
        settings_ = ref_ptr<stream_interface>::retain(settings);
        leave_alone_ = tolvex_sdk::leave_image_to_controller();
        level_ = read_level(settings);
    }

    // The settings dialog: the host (or TOLVEX's "Effector Setting") calls it with the stream to fill.
    bool effector_ask_settings(stream_interface* settings) override {
        if (!settings) return false;
        try {
            ref_ptr<dialog_interface> dialog(host_call([&] { return settings->create_dialog(0); }));
            if (!dialog) return false;
            host_call([&] {
                dialog->set_title("Invert");
                dialog->append_item(0, dialog_item_kind::integer, "Level (0-255)");
                dialog->finish_items();
                dialog->set_int(0, read_level(settings));
            });
            if (!host_call([&] { return dialog->ask(); })) return false;
            int level = default_level;
            host_call([&] { dialog->get_int(0, level); });
            write_level(settings, level < 0 ? 0 : level > 255 ? 255 : level);
            return true;
        } catch (const host_error&) {
            return false;
        }
    }

    // Once per frame, with the frame in the host's image window.
    void effector_apply() override {
        if (leave_alone_) return; // TOLVEX keeps this rendering first and runs the effectors later
        try {
            invert_image();
        } catch (const host_error& e) {
            say(std::string("Invert: ") + e.what());
        }
    }

    int effector_finish() override {
        settings_.reset();
        return 0;
    }

private:
    // The level kept in the stream; the default when it holds none of ours (a new stream).
    static int read_level(stream_interface* settings) {
        if (!settings) return default_level;
        try {
            host_call([&] { settings->rewind(); });
            if (host_call([&] { return settings->read_int(); }) != settings_tag) return default_level;
            return host_call([&] { return settings->read_int(); });
        } catch (const host_error&) { // reading past the end of a new stream
            return default_level;
        }
    }

    static void write_level(stream_interface* settings, int level) {
        host_call([&] {
            settings->rewind(); // writing after rewind replaces what the stream held
            settings->write_int(settings_tag);
            settings->write_int(level);
        });
    }

    service_interface* service() const {
        return settings_ ? static_cast<service_interface*>(settings_.get()) : static_cast<service_interface*>(host_);
    }

    // One line of the host's message output.
    void say(const std::string& line) {
        try {
            host_call([&] { service()->message(line.c_str()); });
        } catch (const host_error&) {
        }
    }

    std::string frame_text() const {
        const tolvex_sdk::cooperation_state& told = tolvex_sdk::cooperation();
        return told.frame_told ? "frame " + std::to_string(told.current_frame) + ": " : std::string();
    }

    void invert_image() {
        ref_ptr<scene_interface> scene(host_call([&] { return service()->get_scene_interface(); }));
        if (!scene) return;
        ref_ptr<rendering_interface> rendering(host_call([&] { return scene->get_rendering_interface(); }));
        if (!rendering) return;
        ref_ptr<image_interface> image(host_call([&] { return rendering->get_image_interface(); }));
        if (!image || !host_call([&] { return image->has_image(); })) return;
        int width = 0, height = 0;
        host_call([&] { image->get_size(width, height); });
        if (width <= 0 || height <= 0) return;

        ask_outside(*image, height);

        const pixel_rect all{0, 0, width, height};
        std::vector<pixel_rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        host_call([&] { image->get_pixel_block(all, pixels.data()); });
        const auto inverted = [this](uint8_t v) { return static_cast<uint8_t>(level_ > v ? level_ - v : 0); };
        for (pixel_rgba& p : pixels) {
            p.r = inverted(p.r);
            p.g = inverted(p.g);
            p.b = inverted(p.b);
        }
        host_call([&] { image->set_pixel_block(all, pixels.data()); });
    }

    // A rectangle outside the image makes the host raise a host error. Through host_call it
    // arrives here as host_error on every target (without it, on 32-bit Windows, it would pass
    // this catch and end the whole run).
    void ask_outside(image_interface& image, int height) {
        pixel_rgba pixel{};
        try {
            host_call([&] { image.get_pixel_block(pixel_rect{0, height, 1, height + 1}, &pixel); });
            say("Invert: " + frame_text() + "the host gave a pixel below the image");
        } catch (const host_error& e) {
            say("Invert: " + frame_text() + "caught the host error \"" + e.what() + "\", going on");
        }
    }

    host_interface* host_; // borrowed: the host outlives the components it creates
    ref_ptr<stream_interface> settings_;
    bool leave_alone_ = false;
    int level_ = default_level;
};

unknown_interface* make_invert(host_interface* host) { return new invert(host); }

} // namespace

PLUGIN_ENTRY_POINTS(effector_iid, invert_plugin_id, "Invert", make_invert)
