// The rendering options, the renderer and the host's movie writer. Slots: the base's five, then
// the operations in the order declared.
#pragma once
#include "image.h"

class stream_interface;

// What the host hands an effector while it renders: the frame in progress.
class render_object_interface : public unknown_interface {
public:
    virtual int get_frame_number() = 0;
};

// The codec value of the run-length animation codec: 'r', 'l', 'e', ' ' as one number.
inline constexpr uint32_t movie_codec_animation = 0x726C6520u;

class rendering_interface : public unknown_interface {
public:
    // Renders the scene's current frame; returns when the image is complete.
    virtual void render() = 0;
    // Step-wise rendering: rendering_step answers true when the image is complete.
    virtual void start_rendering() = 0;
    virtual bool rendering_step() = 0;
    virtual void finish_rendering() = 0;
    virtual void get_image_size(int& width, int& height) = 0;
    virtual void set_image_size(int width, int height) = 0;
    // The image window's image, one reference; null when the window has none.
    virtual image_interface* get_image_interface() = 0;
    virtual void update_image_window() = 0;
    virtual bool get_keep_z() = 0;
    virtual void set_keep_z(bool keep) = 0;
    virtual bool get_real_color() = 0;
    virtual void set_real_color(bool real_color) = 0;
    // The rendering options' effector chain: count_effectors positions, each a plug-in id (0 none).
    // A position outside the chain throws host_error.
    virtual int count_effectors() = 0;
    virtual int get_effector_plugin_id(int position) = 0;
    virtual void set_effector_plugin_id(int position, int plugin_id) = 0;
    // The settings stream the rendering options hold for an effector; one reference or null.
    virtual stream_interface* get_effector_stream(int plugin_id) = 0;
    // Movies: frames are taken from the image window. begin_movie answers false when the file
    // cannot be made; extra_1 and extra_2 are the host's own.
    virtual bool begin_movie(const char* path, bool new_file, uint32_t codec, int depth, int frame_rate,
                             int frame_rate_2, int& extra_1, int& extra_2) = 0;
    virtual void add_movie_frame() = 0;
    virtual void end_movie() = 0;
};
