// Shared parts of the sample plug-ins: the entry points, the cooperation exports, settings kept
// in a stream, the host's trace option and a base class for effectors.
//
// Every sample library includes this header in exactly one source file and expands the SDK's
// PLUGIN_ENTRY_POINTS once; one that cooperates is built with the SDK's cooperation exports
// (tolvex_add_effector ... COOPERATION) and expands SAMPLE_COOPERATION_TRACE once.
// State in here is per library: each plug-in is its own module.
//
// Tracing: when the host's options dialog (id 0x48000001, item 0 "trace") is on, every call a
// component receives is written to the host's message output as "<Name>: <call>[ frame N]",
// for example "DepthFog: apply frame 3"; N is the frame the effector works on (the render
// object's frame, else the last frame handed over by set_current_frame_TOLVEX) and is left out
// when the effector does not know it. Calls of the cooperation exports that arrive while no
// effector of the library is running are kept and written at the next effector_begin.
#pragma once
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sdk/cooperation.h"
#include "sdk/entry_points.h"
#include "sdk/host_call.h"
#include "sdk/plugin.h"

namespace sample {

inline constexpr int host_options_dialog = 0x48000001;
inline constexpr int host_options_trace_item = 0;

// The host's trace option, read through any service object; false when it cannot be read.
inline bool host_trace_on(service_interface* service) {
    if (!service) return false;
    ref_ptr<dialog_interface> dialog;
    bool on = false;
    try {
        tolvex_sdk::host_call([&] {
            dialog.reset(service->create_dialog(host_options_dialog));
            if (!dialog) return;
            dialog->append_item(host_options_trace_item, dialog_item_kind::check_box, "trace");
            dialog->finish_items();
            dialog->get_bool(host_options_trace_item, on);
        });
    } catch (const host_error&) {
        return false;
    }
    return on;
}

// One line of the host's message output; host errors are swallowed (tracing never fails a call).
inline void say(service_interface* service, const std::string& line) {
    if (!service) return;
    try {
        tolvex_sdk::host_call([&] { service->message(line.c_str()); });
    } catch (const host_error&) {
    }
}

// Settings in a stream: a tag int, then the values. An empty, foreign or short stream leaves
// the caller's defaults (every value is read before any is taken).
template <size_t N>
bool read_floats(stream_interface* stream, int32_t tag, float (&values)[N]) {
    if (!stream) return false;
    try {
        stream->rewind();
        if (tolvex_sdk::host_call([stream] { return stream->read_int(); }) != tag) return false;
        float read[N];
        for (size_t i = 0; i < N; ++i) read[i] = tolvex_sdk::host_call([stream] { return stream->read_float(); });
        for (size_t i = 0; i < N; ++i)
            if (!(read[i] == read[i])) return false; // NaN: not ours
        std::copy(read, read + N, values);
        return true;
    } catch (const host_error&) {
        return false;
    }
}

template <size_t N>
bool write_floats(stream_interface* stream, int32_t tag, const float (&values)[N]) {
    if (!stream) return false;
    try {
        stream->rewind();
        stream->write_int(tag);
        for (float v : values) stream->write_float(v);
        return true;
    } catch (const host_error&) {
        return false;
    }
}

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A frame's working buffer, resized and kept from frame to frame: the Windows heap gives a block
// of more than about 64 kB back to the system when it is freed and takes it anew (page by page)
// for the next frame, which under Wine costs 0.7 ms per MB.
template <class T>
std::vector<T>& sized(std::vector<T>& buffer, size_t count) {
    buffer.resize(count);
    return buffer;
}

inline uint8_t to_byte(float v) { return static_cast<uint8_t>(clamp(v, 0.0f, 255.0f) + 0.5f); }

class sample_effector;

// Process-wide state of one library: the running effector and pending trace lines (the cooperation
// protocol's values are the SDK's, tolvex_sdk::cooperation()).
struct library_state {
    sample_effector* running = nullptr; // the effector between effector_begin and effector_finish
    std::vector<std::string> pending;
};
inline library_state& state() {
    static library_state s;
    return s;
}

// The image window of the host: service -> scene -> rendering -> image. Null when any is missing.
inline ref_ptr<image_interface> host_image(service_interface* service) {
    if (!service) return {};
    ref_ptr<scene_interface> scene(service->get_scene_interface());
    if (!scene) return {};
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) return {};
    return ref_ptr<image_interface>(rendering->get_image_interface());
}

// Base of the sample effectors: tracing, settings stream, the cooperation flag and the image
// window; a plug-in supplies load/ask/process.
class sample_effector : public implements<effector_interface> {
public:
    sample_effector(const char* trace_name, int plugin_id, bool cooperates, host_interface* host)
        : trace_name_(trace_name), plugin_id_(plugin_id), cooperates_(cooperates), host_(host) {}
    ~sample_effector() override {
        if (state().running == this) state().running = nullptr;
    }

    int get_plugin_id() override { return plugin_id_; }

    void effector_begin(render_object_interface* render_object, stream_interface* settings) override {
        settings_ = ref_ptr<stream_interface>::retain(settings);
        render_object_ = ref_ptr<render_object_interface>::retain(render_object);
        trace_ = host_trace_on(service());
        if (cooperates_) leave_alone_ = tolvex_sdk::leave_image_to_controller();
        load_settings(settings);
        state().running = this;
        std::vector<std::string> pending;
        pending.swap(state().pending);
        if (trace_)
            for (const std::string& line : pending) say(service(), line);
        trace_call("effector_begin");
        if (leave_alone_) trace_line(std::string(trace_name_) + ": with_effector false, the image is left alone");
    }

    bool effector_ask_settings(stream_interface* settings) override {
        if (!trace_) trace_ = host_trace_on(settings ? settings : service());
        trace_line(std::string(trace_name_) + ": effector_ask_settings");
        if (!settings) return false;
        try {
            return ask_settings(settings);
        } catch (const host_error& e) {
            say(settings, std::string(trace_name_) + ": settings dialog failed: " + e.what());
            return false;
        }
    }

    void effector_frame_begin() override { trace_call("effector_frame_begin"); }
    void effector_frame_ready() override { trace_call("effector_frame_ready"); }

    void effector_apply() override {
        trace_call("effector_apply");
        if (leave_alone_) return;
        try {
            ref_ptr<image_interface> image = host_image(service());
            if (!image || !image->has_image()) {
                say(service(), std::string(trace_name_) + ": no image in the image window");
                return;
            }
            int width = 0, height = 0;
            image->get_size(width, height);
            if (width <= 0 || height <= 0) return;
            process(*image, width, height, frame());
        } catch (const host_error& e) {
            say(service(), std::string(trace_name_) + ": " + e.what());
        } catch (const std::bad_alloc&) {
            say(service(), std::string(trace_name_) + ": out of memory");
        }
    }

    int effector_finish() override {
        trace_call("effector_finish");
        if (state().running == this) state().running = nullptr;
        render_object_.reset();
        settings_.reset();
        return 0;
    }

    // A trace line from the cooperation exports.
    static void trace_export(const std::string& line) {
        if (sample_effector* e = state().running) {
            e->trace_line(line);
        } else if (state().pending.size() < 1000) {
            state().pending.push_back(line);
        }
    }

protected:
    virtual void load_settings(stream_interface* settings) = 0;
    virtual bool ask_settings(stream_interface* settings) = 0;
    virtual void process(image_interface& image, int width, int height, int frame) = 0;

    // The frame the effector works on; -1 when it does not know.
    int frame() {
        if (render_object_) {
            try {
                return tolvex_sdk::host_call([&] { return render_object_->get_frame_number(); });
            } catch (const host_error&) {
                return -1;
            }
        }
        return cooperates_ ? tolvex_sdk::cooperation().current_frame : -1;
    }
    service_interface* service() const {
        return settings_ ? static_cast<service_interface*>(settings_.get()) : static_cast<service_interface*>(host_);
    }
    void trace_line(const std::string& line) {
        if (trace_) say(service(), line);
    }
    void trace_call(const char* call) {
        if (!trace_) return;
        std::string line = std::string(trace_name_) + ": " + call;
        const int f = frame();
        if (f >= 0 || render_object_ || cooperates_) line += " frame " + std::to_string(f);
        say(service(), line);
    }

    const char* trace_name_;
    int plugin_id_;
    bool cooperates_;
    host_interface* host_; // borrowed: the host outlives the components it creates
    ref_ptr<stream_interface> settings_;
    ref_ptr<render_object_interface> render_object_;
    bool trace_ = false;
    bool leave_alone_ = false;
};

// Rows of a whole image as blocks.
inline pixel_rect whole(int width, int height) { return pixel_rect{0, 0, width, height}; }

} // namespace sample

// Traces the calls of the SDK's cooperation exports under TRACE_NAME, for example
// "DepthFog: set_current_frame_TOLVEX frame 3" and "DepthFog: set_with_effector_TOLVEX 0".
#define SAMPLE_COOPERATION_TRACE(TRACE_NAME)                                                                     \
    namespace {                                                                                                  \
    const bool sample_cooperation_traced = (tolvex_sdk::listen_to_cooperation([](const char* name, int value) { \
        const bool frame = std::string(name) == "set_current_frame_TOLVEX";                                      \
        sample::sample_effector::trace_export(std::string(TRACE_NAME) + ": " + name + (frame ? " frame " : " ") +  \
                                              std::to_string(value));                                            \
    }),                                                                                                          \
                                            true);                                                               \
    }
