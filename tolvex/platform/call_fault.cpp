/*
 * Builds a fault's text twice: for what(), without the frame, and for line(), with the frame when
 * it is known.
 */
#include "platform/call_fault.h"

#include <exception>

namespace tolvex::platform {

call_fault::call_fault(std::string who, std::string call, std::string reason, int frame)
    : host_error(who + ": " + (call.empty() ? std::string() : call + ": ") + reason), who_(std::move(who)),
      call_(std::move(call)), reason_(std::move(reason)), frame_(frame) {}

std::string call_fault::line() const {
    std::string s = who_;
    if (!call_.empty()) s += ": " + call_;
    if (frame_ >= 0) s += " at frame " + std::to_string(frame_);
    return s + ": " + reason_;
}

std::string fault_line() {
    try {
        // Rethrows the exception in flight to sort it by type; call_fault comes before its base
        // host_error, or its frame would be lost.
        throw;
    } catch (const call_fault& c) {
        return c.line();
    } catch (const host_error& e) {
        return std::string("host: ") + e.what();
    } catch (...) {
        return {};
    }
}

} // namespace tolvex::platform
