// The rendering options, the image window and the host's rendering with its effector chain.
// The image window holds pixel_rgba pixels, z_value Z (the renderer's distances) and
// real_color_value real colour, row by row from the top. Image snapshots and save_image are
// 32-bit BMP files; `snapshot image` writes PNG.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/movie_writer.h"
#include "core/renderer.h"
#include "core/streams.h"
#include "sdk/plugin.h"
#include "sdk/rendering.h"

namespace reference_host {

class host_application;
class scene_impl;

// An image: the host's image window, or a duplicate of it.
class image_impl : public implements<image_interface> {
public:
    explicit image_impl(host_application* host = nullptr) : host_(host) {}

    bool has_image() override { return present_; }
    void get_size(int& width, int& height) override;
    void get_pixel_block(const pixel_rect& rect, pixel_rgba* block) override;
    void set_pixel_block(const pixel_rect& rect, const pixel_rgba* block) override;
    bool has_z_values() override { return present_ && has_z_; }
    void get_z_block(const pixel_rect& rect, z_value* block) override;
    void set_z_block(const pixel_rect& rect, const z_value* block) override;
    bool has_real_color() override { return present_ && has_real_color_; }
    void get_real_color_block(const pixel_rect& rect, real_color_value* block) override;
    void set_real_color_block(const pixel_rect& rect, const real_color_value* block) override;
    image_interface* duplicate_image(int bits_per_pixel) override;
    void save_image(const char* path) override;

    // Host side.
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<pixel_rgba>& pixels() { return pixels_; }
    std::vector<z_value>& z() { return z_; }
    std::vector<real_color_value>& real_color() { return real_color_; }
    // Takes a finished rendering (Z only when keep_z; real colour only when the frame has it).
    void take(frame_buffers&& frame, bool keep_z);
    // A new size: the buffers are cleared to the new size, the kinds the image has stay.
    void resize(int width, int height);
    void clear(); // no image
    // Writes the pixels as PNG (snapshot image) or bitmap, path in the plug-in code page; false on
    // failure.
    bool write_png_file(const std::string& path) const;
    bool write_bmp_file(const std::string& path) const;

private:
    void check(const pixel_rect& rect) const; // throws host_error outside the image

    host_application* host_;
    bool present_ = false, has_z_ = false, has_real_color_ = false;
    int width_ = 0, height_ = 0;
    std::vector<pixel_rgba> pixels_;
    std::vector<z_value> z_;
    std::vector<real_color_value> real_color_;
};

// What effectors get as the frame in progress.
class render_object_impl : public implements<render_object_interface> {
public:
    int get_frame_number() override { return frame; }
    int frame = 0;
};

// One call the host made into an effector of the chain (kept for tests and `show rendering`).
struct chain_call {
    int plugin_id;
    std::string operation; // "begin", "frame_begin", "frame_ready", "apply", "finish"
    int frame;
};

class rendering_impl : public implements<rendering_interface> {
public:
    rendering_impl(host_application& host, scene_impl* scene);

    void render() override;
    void start_rendering() override;
    bool rendering_step() override;
    void finish_rendering() override;
    void get_image_size(int& width, int& height) override;
    void set_image_size(int width, int height) override;
    image_interface* get_image_interface() override;
    void update_image_window() override;
    bool get_keep_z() override { return keep_z_; }
    void set_keep_z(bool keep) override { keep_z_ = keep; }
    // Antialiasing of the host's renderer: samples x samples rays per pixel (1 to 8).
    int samples() const { return samples_; }
    void set_samples(int samples) { samples_ = samples; }
    bool get_real_color() override { return real_color_; }
    void set_real_color(bool real_color) override { real_color_ = real_color; }
    int count_effectors() override { return static_cast<int>(chain_.size()); }
    int get_effector_plugin_id(int position) override;
    void set_effector_plugin_id(int position, int plugin_id) override;
    stream_interface* get_effector_stream(int plugin_id) override;
    bool begin_movie(const char* path, bool new_file, uint32_t codec, int depth, int frame_rate,
                     int frame_rate_2, int& extra_1, int& extra_2) override;
    void add_movie_frame() override;
    void end_movie() override;

    // Host side.
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<int>& chain() { return chain_; }
    void set_chain(const std::vector<int>& ids); // the chain becomes exactly these ids
    stream_map& effector_settings() { return settings_; }
    // `rendering settings ID`: makes the rendering options' stream for the effector (when it has
    // none) and lets the effector ask its settings on it. Throws host_error when the effector
    // cannot be made or faults. Answers what effector_ask_settings answered.
    bool ask_effector_settings(int plugin_id);
    // `host-render FIRST LAST`: renders the frames with the chain as the host's own rendering does.
    void host_render(int first, int last);
    // Calls into the chain's effectors, in order, since the counter was cleared.
    std::vector<chain_call>& chain_calls() { return chain_calls_; }
    int update_image_window_count() const { return update_image_window_count_; }
    int movie_frames() const { return movie_frames_; }
    bool movie_open() const { return movie_ != nullptr; }
    void detach() { scene_ = nullptr; }

private:
    void check_position(int position); // a position outside the chain is a host error
    struct chain_member;
    scene_impl& scene() const;
    void render_frame_into_window(int frame);
    void run(int first, int last, bool set_frames);

    host_application& host_;
    scene_impl* scene_;
    int width_ = 160, height_ = 120;
    bool keep_z_ = true, real_color_ = false;
    int samples_ = 1;
    std::vector<int> chain_ = std::vector<int>(10, 0);
    stream_map settings_;
    bool stepping_ = false, step_done_ = false;
    std::unique_ptr<movie_writer> movie_;
    std::string movie_path_;
    std::string movie_temporary_; // where the open movie is written until end_movie
    int movie_frames_ = 0;
    int update_image_window_count_ = 0;
    std::vector<chain_call> chain_calls_;
};

} // namespace reference_host
