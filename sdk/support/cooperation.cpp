// The three cooperation exports of an effector library (sdk/cooperation.h). Standard-call; built
// with tolvex_add_effector they are exported under their plain names on every target.
#include "sdk/cooperation.h"
#include "sdk/plugin.h"

namespace {

// No exception leaves an export.
void tell(const char* export_name, int value) {
    tolvex_sdk::cooperation_listener listener = tolvex_sdk::cooperation_listener_slot();
    if (!listener) return;
    try {
        listener(export_name, value);
    } catch (...) {
    }
}

} // namespace

PLUGIN_EXPORT bool HOST_STDCALL get_response_to_TOLVEX(const interface_id*, int, void*) { return true; }

PLUGIN_EXPORT int HOST_STDCALL set_current_frame_TOLVEX(int frame, int) {
    tolvex_sdk::cooperation().current_frame = frame;
    tolvex_sdk::cooperation().frame_told = true;
    tell("set_current_frame_TOLVEX", frame);
    return frame;
}

// Only the low byte of the flag counts.
PLUGIN_EXPORT bool HOST_STDCALL set_with_effector_TOLVEX(int flag, int) {
    const bool value = (flag & 0xFF) != 0;
    tolvex_sdk::cooperation().with_effector = value;
    tell("set_with_effector_TOLVEX", value ? 1 : 0);
    return value;
}
