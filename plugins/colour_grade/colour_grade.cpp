// "Colour grade": a warm tint and more contrast on the pixels (real colour is left as it is).
// A plain effector: it does not take part in TOLVEX's cooperation protocol.
// Settings stream: tag 'CGRD', contrast, warmth (0 none, 1 strong).
#include <cmath>

#include "plugins/common/sample_plugin.h"

namespace {

constexpr int plugin_id = 0x44000003;
// read_floats compares this with the first int in the stream. After a mismatch the defaults stay,
// so changing the tag discards settings already stored.
constexpr int32_t settings_tag = 0x44524743; // "CGRD"

struct grade_settings {
    // The array order is also the stream order, and its length is the N of read_floats and
    // write_floats. A stream holding fewer floats than this leaves the defaults in place.
    float values[2] = {1.25f, 0.6f}; // contrast, warmth
};

// The base class drives this one: effector_begin calls load_settings, then effector_apply calls
// process with the size of the host's image. ask_settings edits a separate copy and the stream
// only, so values_ changes no earlier than the next effector_begin.
class colour_grade final : public sample::sample_effector {
public:
    explicit colour_grade(host_interface* host) : sample_effector("ColourGrade", plugin_id, false, host) {}

protected:
    void load_settings(stream_interface* settings) override {
        // Reset first, because read_floats leaves the array untouched when it fails; otherwise an
        // empty stream would inherit the previous run's values.
        values_ = grade_settings{};
        sample::read_floats(settings, settings_tag, values_.values);
    }

    bool ask_settings(stream_interface* settings) override {
        grade_settings s;
        sample::read_floats(settings, settings_tag, s.values);
        ref_ptr<dialog_interface> dialog(settings->create_dialog(0));
        if (!dialog) return false;
        dialog->set_title("Colour grade");
        dialog->append_item(0, dialog_item_kind::real_number, "Contrast (1 = unchanged)");
        dialog->append_item(1, dialog_item_kind::real_number, "Warmth (0-1)");
        dialog->finish_items();
        dialog->set_float(0, s.values[0]);
        dialog->set_float(1, s.values[1]);
        if (!dialog->ask()) return false;
        float contrast = s.values[0], warmth = s.values[1];
        dialog->get_float(0, contrast);
        dialog->get_float(1, warmth);
        // clamp lets NaN through, since both of its comparisons are then false, so a non-finite
        // entry is dropped here and the earlier value kept.
        if (std::isfinite(contrast)) s.values[0] = sample::clamp(contrast, 0.0f, 10.0f);
        if (std::isfinite(warmth)) s.values[1] = sample::clamp(warmth, 0.0f, 1.0f);
        return sample::write_floats(settings, settings_tag, s.values);
    }

    void process(image_interface& image, int width, int height, int) override {
        const pixel_rect rect = sample::whole(width, height);
        std::vector<pixel_rgba>& pixels = sample::sized(pixels_, static_cast<size_t>(width) * static_cast<size_t>(height));
        tolvex_sdk::host_call([&] { image.get_pixel_block(rect, pixels.data()); });
        const float contrast = values_.values[0], warmth = values_.values[1];
        // Multipliers for red, green and blue: warmth 0.6 gives 1.09, 1.012 and 0.88, warmth 0
        // gives 1 for all three.
        const float tint[3] = {1.0f + 0.15f * warmth, 1.0f + 0.02f * warmth, 1.0f - 0.2f * warmth};
        for (pixel_rgba& p : pixels) {
            uint8_t* channel[3] = {&p.r, &p.g, &p.b};
            for (int k = 0; k < 3; ++k) {
                // Contrast pivots on mid-grey (0.5) before the tint is applied. With the defaults
                // a red of 200 goes 0.784, 0.855, 0.932 and is stored as 238. Results outside 0 to
                // 1 are legal here because to_byte clamps them.
                const float v = ((*channel[k] / 255.0f - 0.5f) * contrast + 0.5f) * tint[k];
                *channel[k] = sample::to_byte(v * 255.0f);
            }
        }
        tolvex_sdk::host_call([&] { image.set_pixel_block(rect, pixels.data()); });
    }

private:
    grade_settings values_;
    std::vector<pixel_rgba> pixels_; // kept from frame to frame (see sample::sized)
};

unknown_interface* make_colour_grade(host_interface* host) { return new colour_grade(host); }

} // namespace

PLUGIN_ENTRY_POINTS(effector_iid, plugin_id, "Colour grade", make_colour_grade)
