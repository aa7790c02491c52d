// The controller's cooperation protocol, seen from an effector. TOLVEX runs effectors over kept
// frames long after the host rendered them, so it tells an effector what the host would have:
//   get_response_to_TOLVEX(iid, index, 0)  asked once at start-up: true says "I cooperate" (the
//                                          effector is listed without "(no-support to TOLVEX)");
//   set_current_frame_TOLVEX(frame, 0)     before each kept frame the effectors run over: its number;
//   set_with_effector_TOLVEX(0, 0)         before TOLVEX renders a frame itself: effectors that the
//                                          host runs inside that rendering should leave the image
//                                          alone, TOLVEX keeps the frame first and runs them later.
// A library built with tolvex_add_effector(... COOPERATION) exports the three (sdk/support/
// cooperation.cpp); they keep what they are told here, once per library.
#pragma once

namespace tolvex_sdk {

struct cooperation_state {
    int current_frame = 0;     // the frame last handed over
    bool frame_told = false;   // a frame has been handed over
    bool with_effector = true; // false: the next run of the effectors is inside TOLVEX's own rendering
};

inline cooperation_state& cooperation() {
    static cooperation_state state;
    return state;
}

// For effector_begin: true when this run is inside a rendering that TOLVEX makes itself, so the
// image is to be left alone; the flag counts for one run only and is set back to true.
inline bool leave_image_to_controller() {
    const bool leave = !cooperation().with_effector;
    cooperation().with_effector = true;
    return leave;
}

// Told of every call of set_current_frame_TOLVEX and set_with_effector_TOLVEX, with the export's
// plain name and the value handed over (the frame, or the flag as 0 or 1). Null: nobody is told.
using cooperation_listener = void (*)(const char* export_name, int value);
inline cooperation_listener& cooperation_listener_slot() {
    static cooperation_listener listener = nullptr;
    return listener;
}
inline void listen_to_cooperation(cooperation_listener listener) { cooperation_listener_slot() = listener; }

} // namespace tolvex_sdk
