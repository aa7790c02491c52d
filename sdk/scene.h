// The scene and the objects reached through it. Every interface here has the base's five slots,
// then its operations in the order declared (the host's operations are named, their slots are
// this SDK's order).
#pragma once
#include "host.h"

class rendering_interface;
class stream_interface;
class shape_interface;
class camera_interface;
class animation_settings_interface;
class progress_dialog_interface;
class effector_stream_store_interface;

class scene_interface : public service_interface {
public:
    // The scene's name into buffer (always terminated); throws host_error when it cannot be given.
    virtual void get_scene_name(char* buffer, int size) = 0;
    virtual bool is_scene_available() = 0;
    virtual bool get_modified() = 0;
    virtual void set_modified(bool modified) = 0;
    // The scene's attribute stream stored under a plug-in id: one reference, or null when absent.
    virtual stream_interface* get_attribute_stream(int plugin_id) = 0;
    // A new (or the existing) stream under that id, one reference; null when none can be made.
    virtual stream_interface* create_attribute_stream(int plugin_id) = 0;
    virtual rendering_interface* get_rendering_interface() = 0;        // one reference or null
    virtual animation_settings_interface* get_animation_settings() = 0; // one reference or null
    virtual int get_frame_count() = 0;
    virtual void set_frame_count(int count, bool auto_scaling) = 0;
    virtual camera_interface* get_camera() = 0; // one reference or null
    // The current camera as 16 values, row by row.
    virtual void get_camera_matrix(float matrix[16]) = 0;
    virtual void set_scene_frame(float frame) = 0;
    virtual void update_views() = 0;
    virtual progress_dialog_interface* create_progress_dialog(const char* title) = 0; // one reference
    // The active shape, borrowed (no reference for the caller); null when nothing is active.
    virtual shape_interface* get_active_shape() = 0;
    virtual effector_stream_store_interface* get_effector_stream_store() = 0; // one reference or null
};

// A sequential stream of ints, bytes and floats. Reading past the end throws host_error.
// Writing after rewind replaces the content from that point on (the stream is cut there).
// Every stream also answers the service operations of its host.
class stream_interface : public service_interface {
public:
    virtual void rewind() = 0;
    virtual int32_t read_int() = 0;
    virtual void write_int(int32_t value) = 0;
    virtual uint8_t read_byte() = 0;
    virtual void write_byte(uint8_t value) = 0;
    virtual float read_float() = 0;
    virtual void write_float(float value) = 0;
};

class shape_interface : public unknown_interface {
public:
    // The shape's attribute stream of a plug-in id: one reference, or null.
    virtual stream_interface* find_attribute_stream(int plugin_id) = 0;
    virtual stream_interface* create_attribute_stream(int plugin_id) = 0; // one reference
    virtual void remove_attribute_stream(int plugin_id) = 0;
    virtual void get_name(char* buffer, int size) = 0;
};

// The camera; its record file is the host's own format.
class camera_interface : public unknown_interface {
public:
    virtual void save_camera(const char* path) = 0; // throws host_error when the file cannot be written
    virtual void load_camera(const char* path) = 0; // throws host_error when the file cannot be read
};

// The scene's animation settings, one getter and setter per field.
class animation_settings_interface : public unknown_interface {
public:
    virtual int get_rows() = 0;
    virtual void set_rows(int) = 0;
    virtual int get_leading_frames() = 0;
    virtual void set_leading_frames(int) = 0;
    virtual int get_trailing_frames() = 0;
    virtual void set_trailing_frames(int) = 0;
    virtual int get_start_frame() = 0;
    virtual void set_start_frame(int) = 0;
    virtual int get_end_frame() = 0;
    virtual void set_end_frame(int) = 0;
    virtual int get_unlabelled_setting() = 0;
    virtual void set_unlabelled_setting(int) = 0;
    virtual float get_step() = 0;
    virtual void set_step(float) = 0;
    virtual int get_frame_rate() = 0;
    virtual void set_frame_rate(int) = 0;
    virtual bool get_object() = 0;
    virtual void set_object(bool) = 0;
    virtual bool get_time_code() = 0;
    virtual void set_time_code(bool) = 0;
    virtual bool get_drop_frame() = 0;
    virtual void set_drop_frame(bool) = 0;
    virtual bool get_auto_scaling() = 0;
    virtual void set_auto_scaling(bool) = 0;
};

class progress_dialog_interface : public unknown_interface {
public:
    virtual void set_range(int minimum, int maximum) = 0;
    virtual void set_position(int position) = 0;
};

// The scene's own effector settings streams, by plug-in id.
class effector_stream_store_interface : public unknown_interface {
public:
    virtual stream_interface* find_effector_stream(int plugin_id) = 0; // one reference or null
    // Creates the stream (the id given three times, as the host expects); one reference.
    virtual stream_interface* create_effector_stream(int plugin_id, int plugin_id_2, int plugin_id_3) = 0;
};
