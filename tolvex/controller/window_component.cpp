// The controller window: construction, size answers and the host's notifications.
#include "controller/window_component.h"

#include <new>

#include "controller/attribute_controls.h"
#include "controller/handler_guard.h"

namespace tolvex {

// Products with a fractional factor are computed in tenths and cut toward zero.
int narrow_width(int u) { return 16 * u + 29; }
// Working in tenths keeps the half unit exact until the cut: u = 10 gives 1110 / 10 = 111, and u =
// 11 gives 1205 / 10 = 120.
int short_height(int u) { return (95 * u + 160) / 10; }
// The inner integer division must come before the multiplication by 9, since its cut is part of
// the result: u = 10 gives 155 / 6 = 25, so 197 + 225 = 422.
int wide_width(int u) { return 16 * u + 37 + 9 * ((16 * u + 29 - 34) / 6); }
int tall_height(int u) { return (155 * u + 240) / 10; }
int default_height(int u) { return (155 * u + 260) / 10; }

plugin_lists::plugin_lists(host_interface* host)
    : plugin_list(host), effector_list(host), linked_attribute_list(host), attribute_list(host), bad_plugin_list(host) {}

namespace {

// Static storage without a destructor: the lists stay valid until the process ends.
alignas(plugin_lists) unsigned char lists_storage[sizeof(plugin_lists)];
plugin_lists* lists = nullptr;

} // namespace

plugin_lists& process_plugin_lists(host_interface* host) {
    // The host counts only on the call that builds the lists; later calls return the same object
    // whatever host they pass, until forget_process_plugin_lists resets the pointer.
    if (!lists) lists = new (lists_storage) plugin_lists(host);
    return *lists;
}

// No destructor runs, and the next process_plugin_lists call constructs over the same storage, so
// references held by an existing window would then name the new lists.
void forget_process_plugin_lists() { lists = nullptr; }

window_component::window_component(host_interface* host)
    : implements(host), host(host), plugin_list(process_plugin_lists(host).plugin_list),
      effector_list(process_plugin_lists(host).effector_list),
      linked_attribute_list(process_plugin_lists(host).linked_attribute_list),
      attribute_list(process_plugin_lists(host).attribute_list),
      bad_plugin_list(process_plugin_lists(host).bad_plugin_list) {
    // host_app keeps this reference for the life of the process.
    host->AddRef();
    host_app = host;
    host_version = host->get_version();
    english_texts = !host->is_japanese_mode();
    // The latest window constructed takes over controller_window, which is why the destructor
    // compares before clearing it.
    controller_window = this;
    size_unit = 10;
    pass_count = 0;
    effector_list_ref = &effector_list;
    linked_attribute_list_ref = &linked_attribute_list;
    attribute_list_ref = &attribute_list;
    first_size = {narrow_width(size_unit), short_height(size_unit)};
    second_size = {wide_width(size_unit), tall_height(size_unit)};
    // Needs size_unit set first and reads the shared wide_mode to choose the third size.
    update_size_answers();
}

window_component::~window_component() {
    // The host deleted this window's controls with it; the lists stay for the next window.
    if (controls_window == this) forget_controls();
    // A newer window may already have registered itself; clearing without the test would drop its
    // pointer.
    if (controller_window == this) controller_window = nullptr;
}

void window_component::update_size_answers() {
    first_size = {narrow_width(size_unit), short_height(size_unit)};
    second_size = {wide_width(size_unit), tall_height(size_unit)};
    // With size_unit 10, modes 1 and 2 give 422 by 179, and other modes give 189 by 181.
    if (wide_mode == 1 || wide_mode == 2)
        third_size = {wide_width(size_unit), tall_height(size_unit)};
    else
        third_size = {narrow_width(size_unit), default_height(size_unit)};
}

void window_component::get_minimum_size(int& width, int& height) {
    width = first_size.width;
    height = first_size.height;
}

void window_component::get_maximum_size(int& width, int& height) {
    width = second_size.width;
    height = second_size.height;
}

void window_component::get_preferred_size(int& width, int& height) {
    width = third_size.width;
    height = third_size.height;
}

void window_component::get_minimum_size_again(int& width, int& height) { get_minimum_size(width, height); }

void window_component::get_preferred_size_again(int& width, int& height) { get_preferred_size(width, height); }

bool window_component::active_shape_changed(scene_interface* scene, shape_interface* shape) {
    (void)scene;
    // Stays false if the handler ends before the assignment.
    bool answer = false;
    run_handler([&] { answer = refresh_attribute_buttons(shape); });
    return answer;
}

void window_component::request_rerun() { rerun_pending = true; }

bool window_component::activated(scene_interface* scene) {
    if (!rerun_pending) return false;
    // Cleared before startup runs, so a rerun requested during that pass is kept for the next
    // activation.
    rerun_pending = false;
    startup(0, scene, 0);
    bool answer = false;
    run_handler([&] { answer = refresh_attribute_buttons(scene ? scene->get_active_shape() : nullptr); });
    return answer;
}

bool window_component::scene_changed(scene_interface* scene) {
    // A pending rerun is left to activated, which does the whole pass; nothing is refreshed here
    // and the flag stays set.
    if (rerun_pending) return true;
    // While pass_count is 0, a scene change starts no pass of its own.
    if (pass_count == 0) return false;
    startup(0, scene, 0);
    bool answer = false;
    run_handler([&] { answer = refresh_attribute_buttons(scene ? scene->get_active_shape() : nullptr); });
    return answer;
}

} // namespace tolvex
