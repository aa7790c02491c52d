// The controller window: the host's window interface and the lists it owns.
#pragma once
#include "core/state.h"
#include "registry/pb_id.h"
#include "registry/pb_obj.h"
#include "sdk/implements.h"

namespace tolvex {

struct window_size {
    int32_t width = 0;
    int32_t height = 0;
};

// Window sizes for a size unit u (Part of the component factory's rules).
int narrow_width(int u);  // 16u + 29
int short_height(int u);  // trunc(9.5u + 16)
int wide_width(int u);    // 16u + 37 + 9 * ((16u + 29 - 34) / 6)
int tall_height(int u);   // trunc(15.5u + 24)
int default_height(int u); // trunc(15.5u + 26)

// The plug-in lists of the process: made with the first window and kept for the life of the
// process, so that a window opened later finds what the one-time start-up pass listed.
struct plugin_lists {
    explicit plugin_lists(host_interface* host);
    pb_ID plugin_list;
    pb_ID effector_list;
    pb_ID linked_attribute_list;
    pb_ID attribute_list;
    pb_Obj bad_plugin_list;
};

// The process's lists, made on the host object the first time. They are never destroyed: their
// blocks are the host's memory, which the host gives back itself.
plugin_lists& process_plugin_lists(host_interface* host);
// Drops the process's lists without touching their memory, so that the next window makes new
// ones, as in a new process (for tests that start the controller afresh on another host).
void forget_process_plugin_lists();

class window_component : public implements<window_interface> {
public:
    explicit window_component(host_interface* host);
    ~window_component() override;

    int get_plugin_id() override { return window_plugin_id; }
    bool active_shape_changed(scene_interface* scene, shape_interface* shape) override;
    int startup(int reserved, scene_interface* scene, int reserved_2) override;
    void request_rerun() override;
    int get_version() override { return component_version; }
    bool activated(scene_interface* scene) override;     // activation notification A
    bool scene_changed(scene_interface* scene) override; // activation notification B
    void layout() override;
    void get_minimum_size(int& width, int& height) override;
    void get_maximum_size(int& width, int& height) override;
    void get_preferred_size(int& width, int& height) override;
    void get_minimum_size_again(int& width, int& height) override;
    void get_preferred_size_again(int& width, int& height) override;

    // Recomputes the third size answer for wide_mode.
    void update_size_answers();

    host_interface* host;
    int32_t size_unit = 10;
    window_size third_size;
    window_size second_size;
    window_size first_size;
    // The process's lists (process_plugin_lists).
    pb_ID& plugin_list;
    pb_ID& effector_list;
    pb_ID& linked_attribute_list;
    pb_ID& attribute_list;
    pb_Obj& bad_plugin_list;
    int32_t pass_count = 0;
};

} // namespace tolvex
