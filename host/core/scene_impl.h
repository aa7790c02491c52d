// The reference host's scene and the objects reached through it.
// Scene file (UTF-8 text, one record a line, numbers decimal, floats "%.9g", streams as hex):
//   tolvex-host scene 1
//   name <percent-escaped text>        frames <count>        frame <current>
//   camera <px py pz tx ty tz fov>     animation <12 fields in the order of animation_fields>
//   image <width> <height>  keep-z <0|1>  real-color <0|1>  chain <count> <id>...
//   stream <id> <hex>                  (scene attribute streams)
//   effector-stream <id> <hex>         (the scene's effector stream store)
//   rendering-stream <id> <hex>        (the rendering options' effector settings)
//   shape <name>  shape-stream <id> <hex> (streams of the shape above)  active <index>
//   end
// Camera record file: "tolvex-host camera 1" then "position x y z", "target x y z", "fov f".
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/renderer.h"
#include "core/streams.h"
#include "sdk/implements.h"
#include "sdk/rendering.h"
#include "sdk/scene.h"

namespace reference_host {

class host_application;
class scene_impl;
class rendering_impl;

struct animation_fields {
    int rows = 1, leading_frames = 0, trailing_frames = 0, start_frame = 0, end_frame = 29;
    int unlabelled_setting = 0;
    float step = 1.0f;
    int frame_rate = 30;
    bool object = false, time_code = false, drop_frame = false, auto_scaling = false;
};

class animation_settings_impl : public implements<animation_settings_interface> {
public:
    explicit animation_settings_impl(scene_impl* scene) : scene_(scene) {}
    int get_rows() override;
    void set_rows(int) override;
    int get_leading_frames() override;
    void set_leading_frames(int) override;
    int get_trailing_frames() override;
    void set_trailing_frames(int) override;
    int get_start_frame() override;
    void set_start_frame(int) override;
    int get_end_frame() override;
    void set_end_frame(int) override;
    int get_unlabelled_setting() override;
    void set_unlabelled_setting(int) override;
    float get_step() override;
    void set_step(float) override;
    int get_frame_rate() override;
    void set_frame_rate(int) override;
    bool get_object() override;
    void set_object(bool) override;
    bool get_time_code() override;
    void set_time_code(bool) override;
    bool get_drop_frame() override;
    void set_drop_frame(bool) override;
    bool get_auto_scaling() override;
    void set_auto_scaling(bool) override;
    void detach() { scene_ = nullptr; }

private:
    animation_fields& fields();
    void changed();
    scene_impl* scene_;
};

class camera_impl : public implements<camera_interface> {
public:
    explicit camera_impl(scene_impl* scene) : scene_(scene) {}
    void save_camera(const char* path) override;
    void load_camera(const char* path) override;
    void detach() { scene_ = nullptr; }

private:
    scene_impl* scene_;
};

// Camera record files (also used by the front end), paths in the plug-in code page: throw
// host_error on failure. A record written is not flushed to the disk: the plug-in that asked for
// it (save_camera) flushes it.
void write_camera_record(const std::string& path, const camera_setup& camera);
camera_setup read_camera_record(const std::string& path);

class shape_impl : public implements<shape_interface> {
public:
    shape_impl(scene_impl* scene, std::string name) : scene_(scene), name_(std::move(name)) {}
    stream_interface* find_attribute_stream(int plugin_id) override;
    stream_interface* create_attribute_stream(int plugin_id) override;
    void remove_attribute_stream(int plugin_id) override;
    void get_name(char* buffer, int size) override;

    const std::string& name() const { return name_; } // UTF-8
    stream_map& streams() { return streams_; }
    void detach() { scene_ = nullptr; }

private:
    void attributes_changed();
    scene_impl* scene_;
    std::string name_;
    stream_map streams_;
};

// A progress dialog's record: what plug-ins set on it.
struct progress_record {
    std::string title; // UTF-8
    int minimum = 0, maximum = 100;
    std::vector<int> positions;
    bool closed = false;
};

class progress_dialog_impl : public implements<progress_dialog_interface> {
public:
    progress_dialog_impl(host_application& host, size_t record);
    ~progress_dialog_impl() override;
    void set_range(int minimum, int maximum) override;
    void set_position(int position) override;

private:
    host_application& host_;
    size_t record_; // index into host_application::progress_log()
};

class effector_stream_store_impl : public implements<effector_stream_store_interface> {
public:
    explicit effector_stream_store_impl(scene_impl* scene) : scene_(scene) {}
    stream_interface* find_effector_stream(int plugin_id) override;
    stream_interface* create_effector_stream(int plugin_id, int plugin_id_2, int plugin_id_3) override;
    void detach() { scene_ = nullptr; }

private:
    scene_impl* scene_;
};

class scene_impl : public implements<scene_interface> {
public:
    scene_impl(host_application& host, std::string name);
    ~scene_impl() override;

    // service_interface: answered by the host
    bool is_japanese_mode() override;
    int get_version() override;
    scene_interface* get_scene_interface() override;
    void message(const char* text) override;
    bool show_message_box(const char* text, bool ask) override;
    dialog_interface* create_dialog(int plugin_id) override;

    void get_scene_name(char* buffer, int size) override;
    bool is_scene_available() override { return available_; }
    bool get_modified() override { return modified_; }
    void set_modified(bool modified) override { modified_ = modified; }
    stream_interface* get_attribute_stream(int plugin_id) override;
    stream_interface* create_attribute_stream(int plugin_id) override;
    rendering_interface* get_rendering_interface() override;
    animation_settings_interface* get_animation_settings() override;
    int get_frame_count() override { return frame_count_; }
    void set_frame_count(int count, bool auto_scaling) override;
    camera_interface* get_camera() override;
    void get_camera_matrix(float matrix[16]) override;
    void set_scene_frame(float frame) override;
    void update_views() override { ++update_views_count_; }
    progress_dialog_interface* create_progress_dialog(const char* title) override;
    shape_interface* get_active_shape() override;
    effector_stream_store_interface* get_effector_stream_store() override;

    // Host side.
    host_application& host() { return host_; }
    const std::string& name() const { return name_; } // UTF-8
    void set_name(std::string name) { name_ = std::move(name); }
    void set_available(bool available) { available_ = available; }
    void fail_scene_name(bool fail) { fail_scene_name_ = fail; } // get_scene_name throws
    float current_frame() const { return frame_; }
    int current_frame_number() const; // the current frame rounded down, clamped to 0 ... count - 1
    const camera_setup& camera() const { return camera_; }
    void set_camera(const camera_setup& camera);
    animation_fields& animation() { return animation_; }
    stream_map& attribute_streams() { return streams_; }
    stream_map& effector_streams() { return effector_streams_; }
    rendering_impl& rendering() { return *rendering_; }
    int update_views_count() const { return update_views_count_; }

    // Shapes: named shapes (a new scene has none), one of them active or none.
    std::vector<ref_ptr<shape_impl>>& shapes() { return shapes_; }
    shape_impl* find_shape(const std::string& name);
    shape_impl* add_shape(const std::string& name);
    bool set_active_shape(const std::string& name); // "" makes none active; false when unknown
    shape_impl* active_shape() { return active_; }
    // Calls the host's on_active_shape_changed (selection changed, or the active shape's attribute
    // streams were made or removed).
    void notify_active_shape_changed();

    // Scene files, paths in UTF-8: throw host_error when the file cannot be written or read (the
    // scene is then unchanged).
    void save_file(const std::string& path);
    void open_file(const std::string& path);

private:
    ref_ptr<stream_impl> make_stream();

    host_application& host_;
    std::string name_;
    bool available_ = true, modified_ = false, fail_scene_name_ = false;
    int frame_count_ = 30;
    float frame_ = 0;
    camera_setup camera_;
    animation_fields animation_;
    stream_map streams_, effector_streams_;
    ref_ptr<rendering_impl> rendering_;
    ref_ptr<animation_settings_impl> settings_;
    ref_ptr<camera_impl> camera_object_;
    ref_ptr<effector_stream_store_impl> store_;
    std::vector<ref_ptr<shape_impl>> shapes_;
    shape_impl* active_ = nullptr;
    bool notifying_ = false;
    int update_views_count_ = 0;
};

} // namespace reference_host
