// Keeps every error of a control handler or window operation inside the library: a host error
// (or any other exception) is printed on the host's message output and the handler ends.
#pragma once
#include <exception>

#include "core/state.h"
#include "platform/host_boundary.h"
#include "results/folder_lock.h"

namespace tolvex {

// One line on the message output of host_app (nothing when there is no host or it fails too).
void report_to_host(const char* text) noexcept;

template <class F>
void run_handler(F&& body) noexcept {
    const bool command_was_running = command_running;
    // A wait for a folder's lock on this thread is told on the message output as it goes on.
    lock_wait_sink waits(report_to_host);
    try {
        // On Windows a host error raised outside the body's own host calls comes back here; the
        // body's frames are then left without their destructors, a command's lock among them.
        platform::host_call(body);
    } catch (const std::exception& e) {
        command_running = command_was_running;
        report_to_host(e.what());
    } catch (...) {
        command_running = command_was_running;
        report_to_host("Aborted(TOLVEX)");
    }
}

// The current scene of host_app for a handler: one reference, or empty when there is none.
ref_ptr<scene_interface> current_scene(host_interface* host = nullptr);

} // namespace tolvex
