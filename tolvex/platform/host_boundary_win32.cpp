// Host errors as Windows exceptions, raised with their text as the one parameter (the plug-in
// side that takes them is the SDK's host_call).
#define WIN32_LEAN_AND_MEAN // keeps COM's IID_IUnknown out; the host's own is used
#include <windows.h>

#include "platform/fault_guard.h"
#include "platform/host_boundary.h"

namespace tolvex::platform {

void raise_host_error(const char* what) {
    const ULONG_PTR text = reinterpret_cast<ULONG_PTR>(what);
    RaiseException(host_error_code, EXCEPTION_NONCONTINUABLE, 1, &text);
    throw host_error(what); // not reached: the exception is not continuable
}

bool host_errors_are_cpp() { return false; }

void raise_host_exception_across_modules() {
    if (guard_running()) RaiseException(host_exception_code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

} // namespace tolvex::platform
