// A call from the host into plug-in code, under the host's fault guard.
#pragma once
#include <utility>

#include "core/interaction.h"
#include "tolvex/platform/fault_guard.h"

namespace reference_host {

// A fault becomes host_error. A missing answer (or one that did not fit) that the call ran into
// comes out as itself, so that the run ends with its status: on Windows it leaves the host's code
// inside the call as an MSVC throw, which the plug-in takes as a host error or lets cross its
// frames to this guard.
template <class F>
void foreign_call(interaction& io, F&& f) {
    bool had_unanswered = io.has_unanswered();
    try {
        tolvex::platform::call_foreign(std::forward<F>(f));
    } catch (const host_error&) {
        if (!had_unanswered && io.has_unanswered()) throw io.unanswered();
        throw;
    }
}

} // namespace reference_host
