// Host errors stay C++ exceptions: the host and its plug-ins share one C++ runtime.
#include "sdk/host_call.h"

namespace tolvex_sdk {

bool run_host_call(void (*fn)(void* context), void* context, char*, int) {
    fn(context);
    return true;
}

} // namespace tolvex_sdk
