// The host application object and the services every host object offers. Every interface has the
// base's five slots (sdk/unknown.h), then its operations in the order declared here (the host's
// operations are named, their slots are this SDK's order).
#pragma once
#include <cstddef>

#include "unknown.h"

class scene_interface;
class dialog_interface;
class window_services_interface;
class plugin_module_interface;

// The six operations that the host object, every scene and every stream answer.
// Texts are in the plug-ins' multibyte code page (CP932 on Windows, UTF-8 elsewhere).
class service_interface : public unknown_interface {
public:
    virtual bool is_japanese_mode() = 0;
    virtual int get_version() = 0;
    // The current scene, one reference for the caller; null when there is none.
    virtual scene_interface* get_scene_interface() = 0;
    // One line of the host's message output.
    virtual void message(const char* text) = 0;
    // An information box (ask false, answers true) or a yes/no question (ask true, true for yes).
    virtual bool show_message_box(const char* text, bool ask) = 0;
    // A dialog; a non-zero id binds it to the values the host keeps for that id. One reference.
    virtual dialog_interface* create_dialog(int plugin_id) = 0;
};

class host_interface : public service_interface {
public:
    // Window services of the plug-in window being shown; borrowed, valid while the window lives.
    virtual window_services_interface* get_window_services() = 0;
    // The owner for system pickers: an HWND on Windows, a file_picker_interface* elsewhere.
    virtual void* get_window_handle() = 0;
    // Host memory. Blocks from allocate_memory and reallocate_memory are given back with free_memory;
    // both answer null when no memory can be had (the old block then stays valid).
    virtual void* allocate_memory(size_t bytes, int reserved) = 0;
    virtual void* reallocate_memory(void* block, size_t bytes, int reserved) = 0;
    virtual void free_memory(void* block, int reserved) = 0;
    // The host's built-in plug-in modules; get_plugin_module hands one reference or null.
    virtual int count_plugin_modules() = 0;
    virtual plugin_module_interface* get_plugin_module(int index) = 0;
};

// One built-in plug-in module of the host.
class plugin_module_interface : public unknown_interface {
public:
    virtual void open() = 0;
    virtual void close() = 0;
    virtual int count_interfaces(const interface_id& iid) = 0;
    // Writes the display name of implementation j; false when it has none.
    virtual bool get_interface_name(const interface_id& iid, int j, char* buffer, int size) = 0;
    virtual int get_interface_id(const interface_id& iid, int j) = 0;
    virtual bool get_interface_flag(const interface_id& iid, int j) = 0;
    virtual void get_module_path(char* buffer, int size) = 0;
};

// Where a platform without system dialogs gets its folder and file pickers: the window handle
// of such a host points to one of these. Paths use the platform's separator.
class file_picker_interface {
public:
    // The chosen folder into path (capacity bytes); false on cancel, path unchanged.
    virtual bool pick_folder(const char* title, char* path, int capacity) = 0;
    // The chosen file's full path into path; false on cancel, path unchanged.
    virtual bool pick_save_file(const char* title, const char* initial_path, char* path, int capacity) = 0;

protected:
    ~file_picker_interface() = default;
};
