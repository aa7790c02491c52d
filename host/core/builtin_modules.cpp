/*
 * Provides an image sharpening effector and the plug-in module that announces it. The module
 * answers queries by interface and index with a name and a plug-in id, and make_builtin_component
 * turns that same interface and id into a new effector, so both sides must agree on the id. An
 * effector takes its amount from the settings stream in effector_begin, reaches the image through
 * that stream's scene in effector_apply, and lets the stream go in effector_finish. The settings
 * dialog changes only the stream, so a new amount counts from the next effector_begin.
 */
#include "core/builtin_modules.h"

#include <algorithm>
#include <vector>

#include "core/host_application.h"
#include "core/text_codec.h"
#include "sdk/implements.h"
#include "tolvex/platform/host_boundary.h"

namespace reference_host {

namespace {

const char* const sharpen_name = "Sharpen (built-in)";

// A 3 x 3 sharpen of the image window's colour channels: c + amount * (4c - n - s - e - w).
class sharpen_effector : public implements<effector_interface> {
public:
    explicit sharpen_effector(host_application& host) : host_(host) {}
    int get_plugin_id() override { return sharpen_plugin_id; }
    int get_version() override { return host_.get_version(); }

    void effector_begin(render_object_interface*, stream_interface* settings) override {
        amount_ = read_amount(settings);
        // Kept beyond this call because effector_apply finds the scene through the stream. With
        // null settings the amount is 1 and effector_apply does nothing.
        settings_ = ref_ptr<stream_interface>::retain(settings);
    }

    bool effector_ask_settings(stream_interface* settings) override {
        if (!settings) return false;
        ref_ptr<dialog_interface> dialog(settings->create_dialog(sharpen_plugin_id));
        if (!dialog) return false;
        dialog->set_title(utf8_to_plugin("Sharpen").c_str());
        dialog->append_item(0, dialog_item_kind::real_number, utf8_to_plugin("Amount").c_str());
        float amount = read_amount(settings);
        dialog->set_float(0, amount);
        // Leaving here on a refused dialog keeps the stream as it was, since nothing has been
        // written yet.
        if (!dialog->ask()) return false;
        dialog->get_float(0, amount);
        // read_amount left the position behind the old float; without this rewind the new amount
        // would not land at the start, where read_amount looks for it.
        settings->rewind();
        settings->write_float(amount);
        return true;
    }

    void effector_apply() override {
        if (!settings_) return;
        ref_ptr<scene_interface> scene(settings_->get_scene_interface());
        if (!scene) return;
        ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
        if (!rendering) return;
        ref_ptr<image_interface> image(rendering->get_image_interface());
        if (!image || !image->has_image()) return;
        int w = 0, h = 0;
        image->get_size(w, h);
        if (w <= 0 || h <= 0) return;
        pixel_rect all{0, 0, w, h};
        // Each factor is widened before multiplying, so the pixel count is not computed in int,
        // where a large image could overflow.
        std::vector<pixel_rgba> in(static_cast<size_t>(w) * static_cast<size_t>(h)), out;
        image->get_pixel_block(all, in.data());
        // Results go to a copy because the neighbours must be read unsharpened. The copy also
        // carries over whatever the loop does not write, as only r, g and b are replaced.
        out = in;
        // Coordinates outside the image fall back to the nearest edge pixel: at(-1, 0) is pixel
        // (0, 0). In a 1 x 1 image all neighbours equal the centre, so it stays unchanged.
        auto at = [&](int x, int y) -> const pixel_rgba& {
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
            return in[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const pixel_rgba &c = at(x, y), &n = at(x, y - 1), &s = at(x, y + 1), &e = at(x + 1, y), &wst = at(x - 1, y);
                // With amount 1, a centre of 100 and four neighbours of 90, the result is 100 +
                // (400 - 360) = 140. A flat area gives a difference of 0 and keeps its value.
                auto channel = [&](uint8_t pixel_rgba::*ch) {
                    float v = static_cast<float>(c.*ch) +
                              amount_ * (4.0f * (c.*ch) - static_cast<float>(n.*ch) - static_cast<float>(s.*ch) -
                                         static_cast<float>(e.*ch) - static_cast<float>(wst.*ch));
                    // Adding 0.5 makes the truncating cast round to nearest. The clamp must come
                    // before the cast, because converting a float outside the range of uint8_t is
                    // undefined; a sum of 600 becomes 255.
                    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
                };
                pixel_rgba& o = out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
                o.r = channel(&pixel_rgba::r);
                o.g = channel(&pixel_rgba::g);
                o.b = channel(&pixel_rgba::b);
            }
        image->set_pixel_block(all, out.data());
    }

    int effector_finish() override {
        settings_.reset();
        return 0;
    }

private:
    static float read_amount(stream_interface* settings) {
        if (!settings) return 1.0f;
        try {
            settings->rewind();
            float a = tolvex::platform::host_call([settings] { return settings->read_float(); });
            // Accepts 0 to 10 inclusive. Anything else gives 1, including NaN, which fails both
            // comparisons; a stored 12 is therefore read as 1.
            return a >= 0 && a <= 10 ? a : 1.0f;
        } catch (const host_error&) {
            return 1.0f; // no settings yet
        }
    }

    host_application& host_;
    float amount_ = 1.0f;
    ref_ptr<stream_interface> settings_;
};

class builtin_module : public implements<plugin_module_interface> {
public:
    explicit builtin_module(host_application& host) : host_(host) {}
    void open() override {}
    void close() override {}
    int count_interfaces(const interface_id& iid) override { return iid == effector_iid ? 1 : 0; }
    // On false the buffer is left untouched, so callers must check the answer before using the
    // text.
    bool get_interface_name(const interface_id& iid, int j, char* buffer, int size) override {
        if (iid != effector_iid || j != 0 || !buffer || size <= 0) return false;
        copy_to_buffer(utf8_to_plugin(sharpen_name), buffer, size);
        return true;
    }
    // 0 means there is no such implementation.
    int get_interface_id(const interface_id& iid, int j) override {
        return iid == effector_iid && j == 0 ? sharpen_plugin_id : 0;
    }
    bool get_interface_flag(const interface_id&, int) override { return false; }
    // The module has no library file of its own, so it reports the host executable. app_folder()
    // already ends with a separator.
    void get_module_path(char* buffer, int size) override {
#if defined(_WIN32)
        copy_to_buffer(host_.app_folder() + "tolvex-host.exe", buffer, size);
#else
        copy_to_buffer(host_.app_folder() + "tolvex-host", buffer, size);
#endif
    }

private:
    host_application& host_;
};

} // namespace

// Must match the indices make_builtin_module accepts, as callers walk from 0 to this count.
int count_builtin_modules() { return 1; }

plugin_module_interface* make_builtin_module(host_application& host, int k) {
    if (k != 0) return nullptr;
    auto* m = new builtin_module(host);
    // This is the reference handed to the caller, who has to release it.
    m->AddRef();
    return m;
}

// Each call makes a separate effector, so amounts and settings streams are not shared between
// users.
unknown_interface* make_builtin_component(host_application& host, const interface_id& iid, int plugin_id) {
    if (iid != effector_iid || plugin_id != sharpen_plugin_id) return nullptr;
    auto* e = new sharpen_effector(host);
    e->AddRef();
    return e;
}

// Gives the name in UTF-8, whereas get_interface_name converts the same text for plug-ins.
std::string builtin_name(const interface_id& iid, int plugin_id) {
    return iid == effector_iid && plugin_id == sharpen_plugin_id ? sharpen_name : "";
}

} // namespace reference_host
