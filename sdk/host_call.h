// Calls into the host that may fail. A host operation that fails raises host_error. On 32-bit
// Windows every module carries its own C++ runtime, so the error cannot cross into a plug-in as a
// C++ exception of its runtime: a host built with MSVC throws it as an MSVC C++ exception (Windows
// exception 0xE06D7363), and only a call made through host_call turns that back into a host_error
// that the plug-in can catch, with the thrown std::exception's what() as its text ("host error"
// for a thrown object of another type). Elsewhere host_call just calls. For example:
//
//   try {
//       tolvex_sdk::host_call([&] { image->get_pixel_block(rect, pixels.data()); });
//   } catch (const host_error& e) {
//       ...
//   }
//
// On Windows the host's frames between host_call and the throw are unwound as MSVC's catch unwinds
// them (their destructors run) and the thrown object is destroyed; this module's own frames inside
// the lambda are left without their destructors: keep the lambda to the host call itself (no object
// that owns memory or a reference may be made inside it).
#pragma once
#include <type_traits>

#include "sdk/unknown.h"

namespace tolvex_sdk {

// Calls fn(context); false when a host error came back, its text in what (size bytes, always
// terminated).
bool run_host_call(void (*fn)(void* context), void* context, char* what, int size);

// Calls f(), a call into the host; a host error comes back as host_error on every target.
template <class F>
decltype(auto) host_call(F&& f) {
    using result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<result>) {
        char what[200];
        auto call = [](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); };
        if (!run_host_call(call, &f, what, sizeof what)) throw host_error(what);
    } else {
        result value{};
        host_call([&] { value = f(); });
        return value;
    }
}

} // namespace tolvex_sdk
