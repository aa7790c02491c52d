// Host errors stay C++ exceptions: every module shares one C++ runtime.
#include "platform/host_boundary.h"

namespace tolvex::platform {

void raise_host_error(const char* what) { throw host_error(what); }

bool host_errors_are_cpp() { return true; }

void raise_host_exception_across_modules() {}

} // namespace tolvex::platform
