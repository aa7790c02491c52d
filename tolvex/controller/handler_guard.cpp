/*
 * Prints error text through host_app without letting exceptions escape, and fetches the host's
 * current scene as a counted reference.
 */
#include "controller/handler_guard.h"

namespace tolvex {

void report_to_host(const char* text) noexcept {
    if (!host_app) return;
    try {
        host_app->message(text);
    } catch (...) {
    }
}

ref_ptr<scene_interface> current_scene(host_interface* host) {
    if (!host) host = host_app;
    if (!host) return {};
    return ref_ptr<scene_interface>(host->get_scene_interface());
}

} // namespace tolvex
