// Plug-in components and the entry points a plug-in library exports.
#pragma once
#include "dialog.h"
#include "host.h"
#include "implements.h"
#include "image.h"
#include "rendering.h"
#include "scene.h"
#include "window.h"

// Plug-in components. Slots after the base's five (0 QueryInterface, 1 AddRef, 2 Release,
// 3 destroying destructor, 4 is_valid), in the order declared:
//   plugin_interface: 5 get_plugin_id, 6 get_version;
//   effector_interface: 7 effector_begin, 8 effector_ask_settings, 9 effector_apply,
//     10 effector_finish, 11 effector_frame_begin, 12 effector_is_available, 13 effector_frame_ready;
//   attribute_interface: 7 ask_shape (this SDK's order);
//   window_interface: 5 get_plugin_id, 6 active_shape_changed, 7 startup, 8 request_rerun,
//     9 get_version, 10 activated, 11 scene_changed, 12 layout, 13-15 the three size queries,
//     16-17 the two repeated ones.
// A component of this compiler derives implements<effector_interface> (or another) and overrides
// what it does; what it leaves keeps the defaults below.

// Base of the components that answer an id and a version.
class plugin_interface : public unknown_interface {
public:
    virtual int get_plugin_id() { return 0; }
    virtual int get_version() { return 0; }
};

// An effector: run by the host over the image window after each frame of a rendering, in the
// order of the rendering options' chain. render_object is null when a plug-in prepares the
// effector outside a rendering; settings is the effector's settings stream (it also answers the
// service operations: scene, dialogs, messages).
class effector_interface : public plugin_interface {
public:
    virtual void effector_begin(render_object_interface* render_object, stream_interface* settings) {
        (void)render_object;
        (void)settings;
    }
    // The effector's own settings dialog on its settings stream; true when confirmed.
    virtual bool effector_ask_settings(stream_interface* settings) {
        (void)settings;
        return false;
    }
    virtual void effector_apply() {}
    virtual int effector_finish() { return 0; }
    virtual void effector_frame_begin() {}
    virtual bool effector_is_available() { return true; }
    virtual void effector_frame_ready() {}
};

// An attribute plug-in: asks about (and may change) the data it keeps on a shape.
class attribute_interface : public plugin_interface {
public:
    virtual void ask_shape(shape_interface* shape) { (void)shape; }
};

// A plug-in window. The host calls layout when it opens the window and startup with the scene.
// After the base's table and count it holds the host object it was made for and one word (0).
class window_interface : public unknown_interface {
public:
    explicit window_interface(host_interface* host = nullptr) : window_host(host) {}

    virtual int get_plugin_id() { return 0; }
    // The active shape changed; answers what the window's refresh answered.
    virtual bool active_shape_changed(scene_interface* scene, shape_interface* shape) {
        (void)scene;
        (void)shape;
        return false;
    }
    virtual int startup(int reserved, scene_interface* scene, int reserved_2) {
        (void)reserved;
        (void)scene;
        (void)reserved_2;
        return 0;
    }
    virtual void request_rerun() {}
    virtual int get_version() { return 0; }
    // Activation notifications: A when the scene's window becomes active, B when the scene changes.
    virtual bool activated(scene_interface* scene) {
        (void)scene;
        return false;
    }
    virtual bool scene_changed(scene_interface* scene) {
        (void)scene;
        return false;
    }
    virtual void layout() {}
    virtual void get_minimum_size(int& width, int& height) { width = height = 0; }
    virtual void get_maximum_size(int& width, int& height) { width = height = 0; }
    virtual void get_preferred_size(int& width, int& height) { width = height = 0; }
    virtual void get_minimum_size_again(int& width, int& height) { get_minimum_size(width, height); }
    virtual void get_preferred_size_again(int& width, int& height) { get_preferred_size(width, height); }

    host_interface* window_host;
    int32_t window_word = 0;
};

// The record a library fills for get_info: ten 32-bit fields on a 32-bit target.
struct plugin_info {
    int32_t version;
    int32_t field_2, field_3, field_4, field_5, field_6;
    const char* name;
    const char* maker;
    const char* maker_text;
    const char* description;
};

// The host's interface version.
inline constexpr int host_interface_version = 25;

// Entry points, standard-call, as a library exports them (plain names; on 32-bit Windows also
// found under "_name@bytes").
extern "C" {
typedef int(HOST_STDCALL* get_interface_version_fn)(void* reserved);                    // @4
typedef int(HOST_STDCALL* has_interface_fn)(const interface_id* iid, host_interface* host); // @8
typedef const char*(HOST_STDCALL* get_name_fn)(const interface_id* iid, int index, host_interface* host,
                                               void* reserved); // @16
typedef unknown_interface*(HOST_STDCALL* create_interface_fn)(const interface_id* iid, int index,
                                                              unknown_interface** out, host_interface* host,
                                                              void* reserved);                  // @20
typedef int(HOST_STDCALL* get_id_fn)(const interface_id* iid, int index, void* reserved);        // @12
typedef int(HOST_STDCALL* get_exception_fn)(void* reserved, void* reserved_2);                   // @8
typedef const char*(HOST_STDCALL* get_info_fn)(plugin_info* info, host_interface* host, void* reserved); // @12
typedef int(HOST_STDCALL* get_text_encoding_fn)(host_interface* host, void* reserved);           // @8
typedef bool(HOST_STDCALL* is_resident_fn)(const interface_id* iid, int index, void* reserved);  // @12
// The controller's cooperation protocol.
typedef bool(HOST_STDCALL* get_response_to_TOLVEX_fn)(const interface_id* iid, int index, void* reserved); // @12
typedef int(HOST_STDCALL* set_current_frame_TOLVEX_fn)(int frame, int reserved);                          // @8
typedef bool(HOST_STDCALL* set_with_effector_TOLVEX_fn)(int flag, int reserved);                         // @8
}

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
