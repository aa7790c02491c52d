// "Glow": what is brighter than a threshold blooms into its neighbours (a box blur of the
// excess, added back). Uses real colour where the image has it (threshold 1.0 of radiance),
// otherwise the pixels (threshold as a fraction of 255). Cooperates with TOLVEX.
// Settings stream: tag 'GLOW', threshold, radius (pixels, 1-32), strength.
#include <cmath>

#include "plugins/common/sample_plugin.h"

namespace {

constexpr int plugin_id = 0x44000002;
constexpr int32_t settings_tag = 0x574F4C47; // "GLOW"
// Takes the place of the stored threshold when there is no real colour, so the dialog's threshold
// has no effect on such images. On the byte scale it equals 204.
constexpr float pixel_threshold = 0.8f;      // without real colour

struct glow_settings {
    // The radius is a float only so that the three values form one array for the stream; it is
    // cast back to int where it is used.
    float values[3] = {1.0f, 4, 0.8f}; // threshold, radius, strength
};

// Box blur of one channel plane, rows then columns, clamped at the edges.
void box_blur(std::vector<float>& plane, std::vector<float>& tmp, int width, int height, int radius) {
    // The row pass reads plane and writes tmp, the column pass does the reverse, so the result
    // ends up in plane. Neither pass can work in place, because later windows still need the
    // unblurred neighbours.
    sample::sized(tmp, plane.size());
    // Each pass averages 2 * radius + 1 samples, 9 at the default radius of 4, and the two passes
    // together average a 9 by 9 square. The cost per pixel grows with the radius.
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const float* row = plane.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            // Positions beyond the edge repeat the border pixel: at x = 0 with radius 4, column 0
            // is counted five times. The sample count stays constant, so one scale suits all
            // pixels and an even area does not darken at the border.
            for (int k = -radius; k <= radius; ++k) sum += row[std::clamp(x + k, 0, width - 1)];
            tmp[static_cast<size_t>(y) * width + x] = sum * scale;
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += tmp[static_cast<size_t>(std::clamp(y + k, 0, height - 1)) * width + x];
            plane[static_cast<size_t>(y) * width + x] = sum * scale;
        }
}

// process works in stages: fetch the image, keep the excess over the threshold in three planes,
// blur each plane, then add it back. The base class skips process when the protocol asks for the
// image to be left alone.
class glow final : public sample::sample_effector {
public:
    explicit glow(host_interface* host) : sample_effector("Glow", plugin_id, true, host) {}

protected:
    void load_settings(stream_interface* settings) override {
        // Start from the defaults, since read_floats keeps the old contents if the stream is empty
        // or foreign.
        values_ = glow_settings{};
        sample::read_floats(settings, settings_tag, values_.values);
    }

    bool ask_settings(stream_interface* settings) override {
        glow_settings s;
        sample::read_floats(settings, settings_tag, s.values);
        ref_ptr<dialog_interface> dialog(settings->create_dialog(0));
        if (!dialog) return false;
        dialog->set_title("Glow");
        dialog->append_item(0, dialog_item_kind::real_number, "Threshold (real colour)");
        dialog->append_item(1, dialog_item_kind::integer, "Radius (1-32 pixels)");
        dialog->append_item(2, dialog_item_kind::real_number, "Strength");
        dialog->finish_items();
        dialog->set_float(0, s.values[0]);
        dialog->set_int(1, static_cast<int>(s.values[1]));
        dialog->set_float(2, s.values[2]);
        if (!dialog->ask()) return false;
        float threshold = s.values[0], strength = s.values[2];
        int radius = static_cast<int>(s.values[1]);
        dialog->get_float(0, threshold);
        dialog->get_int(1, radius);
        dialog->get_float(2, strength);
        if (std::isfinite(threshold)) s.values[0] = sample::clamp(threshold, 0.0f, 1000.0f);
        // An int needs no finite test, only the range; a radius of 0 becomes 1.
        s.values[1] = static_cast<float>(std::clamp(radius, 1, 32));
        if (std::isfinite(strength)) s.values[2] = sample::clamp(strength, 0.0f, 100.0f);
        return sample::write_floats(settings, settings_tag, s.values);
    }

    void process(image_interface& image, int width, int height, int) override {
        const pixel_rect rect = sample::whole(width, height);
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
        // The frame's buffers are kept from frame to frame (see sample::sized).
        std::vector<pixel_rgba>& pixels = sample::sized(pixels_, n);
        tolvex_sdk::host_call([&] { image.get_pixel_block(rect, pixels.data()); });
        const bool real = image.has_real_color();
        std::vector<real_color_value>& real_color = real_color_;
        if (real) {
            sample::sized(real_color, n);
            tolvex_sdk::host_call([&] { image.get_real_color_block(rect, real_color.data()); });
        }
        // The threshold must match the scale of the values compared below: radiance for real
        // colour, a fraction of 255 for bytes.
        const float threshold = real ? values_.values[0] : pixel_threshold;
        // Clamped again because read_floats rejects NaN but checks no range: a stored radius of 0
        // or 50 is used as 1 or 32.
        const int radius = std::clamp(static_cast<int>(values_.values[1]), 1, 32);
        const float strength = values_.values[2];
        std::vector<float>(&planes)[3] = planes_;
        for (auto& p : planes) p.assign(n, 0.0f);
        for (size_t i = 0; i < n; ++i) {
            const float c[3] = {real ? real_color[i].r : pixels[i].r / 255.0f,
                                real ? real_color[i].g : pixels[i].g / 255.0f,
                                real ? real_color[i].b : pixels[i].b / 255.0f};
            // Only the part above the threshold is kept, channel by channel: a full byte channel
            // gives 1.0 - 0.8 = 0.2, and a darker one gives 0. With 0.0f as the first argument,
            // std::max also turns a NaN into 0, which would otherwise spread through the blur.
            for (int k = 0; k < 3; ++k) planes[k][i] = std::max(0.0f, c[k] - threshold);
        }
        // blurred_ is scratch space shared by the three calls; nothing reads it afterwards.
        for (auto& p : planes) box_blur(p, blurred_, width, height, radius);
        for (size_t i = 0; i < n; ++i) {
            const float g[3] = {planes[0][i] * strength, planes[1][i] * strength, planes[2][i] * strength};
            const float most = std::max({g[0], g[1], g[2]});
            // Pixels that no glow reaches keep their exact values, alpha included.
            if (!(most > 0)) continue;
            pixel_rgba& p = pixels[i];
            // A blurred excess of 0.1 at strength 0.8 adds 20.4, so a red of 100 becomes 120. Sums
            // above 255 saturate in to_byte.
            p.r = sample::to_byte(p.r + g[0] * 255.0f);
            p.g = sample::to_byte(p.g + g[1] * 255.0f);
            p.b = sample::to_byte(p.b + g[2] * 255.0f);
            // Alpha is raised to the strongest channel of the glow and never lowered, so light
            // spilling onto a transparent pixel gains coverage: a glow of 0.08 lifts alpha 0 to
            // 20.
            p.a = std::max(p.a, sample::to_byte(most * 255.0f));
            if (real) {
                // Real colour receives the same glow without a clamp, so it may exceed 1.0.
                real_color[i].r += g[0];
                real_color[i].g += g[1];
                real_color[i].b += g[2];
            }
        }
        tolvex_sdk::host_call([&] { image.set_pixel_block(rect, pixels.data()); });
        if (real) tolvex_sdk::host_call([&] { image.set_real_color_block(rect, real_color.data()); });
    }

private:
    glow_settings values_;
    std::vector<pixel_rgba> pixels_;
    std::vector<real_color_value> real_color_;
    // One plane for each of red, green and blue, because box_blur handles a single channel at a
    // time.
    std::vector<float> planes_[3];
    std::vector<float> blurred_;
};

unknown_interface* make_glow(host_interface* host) { return new glow(host); }

} // namespace

PLUGIN_ENTRY_POINTS(effector_iid, plugin_id, "Glow", make_glow)
SAMPLE_COOPERATION_TRACE("Glow")
