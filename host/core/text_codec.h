// Text conversion between the host's own texts (UTF-8) and the plug-ins' code page: CP932 on
// win32, UTF-8 on native (identity). The one place of the host that knows the plug-in code page.
#pragma once
#include <string>

namespace reference_host {

// A text a plug-in passed in (plug-in code page) as UTF-8; null gives "".
std::string plugin_to_utf8(const char* text);
// A UTF-8 text as the plug-ins read it. Characters without a counterpart become '?'.
std::string utf8_to_plugin(const std::string& text);
// Copies a plug-in-code-page text into a caller buffer of size bytes, cut and always terminated
// (nothing happens for a null buffer or size <= 0).
void copy_to_buffer(const std::string& text, char* buffer, int size);

} // namespace reference_host
