// "Depth fog": blends every pixel towards a fog colour by its distance from the camera
// (1 - exp(-density * Z)); background pixels become fog. Cooperates with TOLVEX: the density
// grows by 3% per frame within every 10 frames of the handed frame, so kept frames differ.
// Settings stream: tag 'DFOG', density, fog red, green, blue (0-255).
#include <cmath>

#include "plugins/common/exponential.h"
#include "plugins/common/sample_plugin.h"

namespace {

constexpr int plugin_id = 0x44000001;
constexpr int32_t settings_tag = 0x474F4644; // "DFOG"
constexpr float background_z = 1e9f;         // Z at or beyond this is background

struct fog_settings {
    // The colour is stored as floats on the byte scale so that all four values pass through
    // read_floats as one array. process divides by 255 where it needs the real colour scale.
    float values[4] = {0.08f, 200, 210, 225}; // density, colour
};

// The base constructor is told that this effector cooperates. Without a render object, frame()
// therefore returns the frame handed over by the protocol, and effector_apply returns before
// process when the run is one that must leave the image alone.
class depth_fog final : public sample::sample_effector {
public:
    explicit depth_fog(host_interface* host) : sample_effector("DepthFog", plugin_id, true, host) {}

protected:
    void load_settings(stream_interface* settings) override {
        // Defaults go in first because a failed read changes nothing, and the object may still
        // hold values from an earlier run.
        settings_values_ = fog_settings{};
        sample::read_floats(settings, settings_tag, settings_values_.values);
    }

    bool ask_settings(stream_interface* settings) override {
        fog_settings s;
        sample::read_floats(settings, settings_tag, s.values);
        ref_ptr<dialog_interface> dialog(settings->create_dialog(0));
        if (!dialog) return false;
        dialog->set_title("Depth fog");
        dialog->append_item(0, dialog_item_kind::real_number, "Density (per unit of distance)");
        dialog->append_item(1, dialog_item_kind::integer, "Fog red (0-255)");
        dialog->append_item(2, dialog_item_kind::integer, "Fog green (0-255)");
        dialog->append_item(3, dialog_item_kind::integer, "Fog blue (0-255)");
        dialog->finish_items();
        dialog->set_float(0, s.values[0]);
        // The dialog takes whole numbers, so a stored 200.5 is shown as 200 and written back as
        // 200 if the user accepts it.
        for (int i = 1; i <= 3; ++i) dialog->set_int(i, static_cast<int>(s.values[i]));
        if (!dialog->ask()) return false;
        float density = s.values[0];
        dialog->get_float(0, density);
        s.values[0] = std::isfinite(density) ? sample::clamp(density, 0.0f, 100.0f) : s.values[0];
        for (int i = 1; i <= 3; ++i) {
            int c = static_cast<int>(s.values[i]);
            dialog->get_int(i, c);
            s.values[i] = static_cast<float>(c < 0 ? 0 : (c > 255 ? 255 : c));
        }
        return sample::write_floats(settings, settings_tag, s.values);
    }

    void process(image_interface& image, int width, int height, int frame) override {
        // Tested before any buffer is sized or fetched, so an image without depth stays unchanged.
        // The message goes out even when tracing is off.
        if (!image.has_z_values()) {
            sample::say(service(), "DepthFog: the image has no Z values; nothing fogged");
            return;
        }
        const pixel_rect rect = sample::whole(width, height);
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
        // The frame's buffers are kept from frame to frame (see sample::sized).
        std::vector<pixel_rgba>& pixels = sample::sized(pixels_, n);
        // All blocks are fetched with the same rect, so one index i addresses the same pixel in
        // pixels, z and real_color.
        std::vector<z_value>& z = sample::sized(z_, n);
        tolvex_sdk::host_call([&] { image.get_pixel_block(rect, pixels.data()); });
        tolvex_sdk::host_call([&] { image.get_z_block(rect, z.data()); });
        const bool real = image.has_real_color();
        std::vector<real_color_value>& real_color = real_color_;
        if (real) {
            // Sized only when the image has real colour. Otherwise the buffer may be empty or hold
            // an earlier frame, so each later use must stay behind the test of real.
            sample::sized(real_color, n);
            tolvex_sdk::host_call([&] { image.get_real_color_block(rect, real_color.data()); });
        }
        // The remainder of a negative int is negative in C++, hence the second step: frame 23
        // gives 3, and the unknown frame -1 gives 9.
        const int phase = ((frame % 10) + 10) % 10;
        // The factor runs from 1.0 at phase 0 to 1.27 at phase 9; at phase 3 the default density
        // 0.08 becomes 0.0872.
        const float density = settings_values_.values[0] * (1.0f + 0.03f * static_cast<float>(phase));
        const float fog[3] = {settings_values_.values[1], settings_values_.values[2], settings_values_.values[3]};
        for (size_t i = 0; i < n; ++i) {
            const float d = z[i];
            // The negated comparison sends NaN to the background case too. Zero or negative depth
            // gets no fog. At density 0.08 a depth of 10 gives 1 - exp(-0.8), about 0.55. Density
            // 0 clears the fog from the geometry, but background is still replaced.
            const float amount = !(d < background_z) ? 1.0f : (d <= 0 ? 0.0f : 1.0f - sample::exponential(-density * d));
            pixel_rgba& p = pixels[i];
            // A linear blend: with amount 0.55 and fog red 200, a red of 100 becomes 155.
            p.r = sample::to_byte(p.r + (fog[0] - p.r) * amount);
            p.g = sample::to_byte(p.g + (fog[1] - p.g) * amount);
            p.b = sample::to_byte(p.b + (fog[2] - p.b) * amount);
            // Full fog hides what was there, so the pixel turns opaque. Partly fogged pixels keep
            // their alpha.
            if (amount >= 1.0f) p.a = 255;
            if (real) {
                real_color_value& c = real_color[i];
                // The same blend on the unclamped floats, with the fog colour brought from 0-255
                // to 0-1. Both representations are updated so that they show the same fog.
                c.r += (fog[0] / 255.0f - c.r) * amount;
                c.g += (fog[1] / 255.0f - c.g) * amount;
                c.b += (fog[2] / 255.0f - c.b) * amount;
            }
        }
        tolvex_sdk::host_call([&] { image.set_pixel_block(rect, pixels.data()); });
        if (real) tolvex_sdk::host_call([&] { image.set_real_color_block(rect, real_color.data()); });
    }

private:
    fog_settings settings_values_;
    std::vector<pixel_rgba> pixels_;
    std::vector<z_value> z_;
    std::vector<real_color_value> real_color_;
};

unknown_interface* make_depth_fog(host_interface* host) { return new depth_fog(host); }

} // namespace

PLUGIN_ENTRY_POINTS(effector_iid, plugin_id, "Depth fog", make_depth_fog)
SAMPLE_COOPERATION_TRACE("DepthFog")
