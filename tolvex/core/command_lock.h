// The one frame-loop command that runs at a time: command_running is set for as long as a lock
// holds it. The reset button clears command_running while a loop runs; the loop then stops at its
// next frame.
#pragma once
#include "core/state.h"

namespace tolvex {

class command_lock {
public:
    command_lock() : held_(!command_running) {
        if (held_) command_running = true;
    }
    ~command_lock() {
        if (held_) command_running = false;
    }
    command_lock(const command_lock&) = delete;
    command_lock& operator=(const command_lock&) = delete;

    // false when another command's loop held the lock already.
    explicit operator bool() const { return held_; }
    // Whether the run goes on: false once a reset cleared command_running.
    static bool running() { return command_running; }

private:
    bool held_;
};

} // namespace tolvex
