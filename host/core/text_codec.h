// Text and path conversion between the host's own texts and paths (UTF-8: script words, the
// command line, the application folder) and the plug-ins' code page, which is the system's code
// page on win32 (what its "A" functions take) and UTF-8 on native (identity). The one place of
// the host that knows the plug-in code page.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace reference_host {

// A text a plug-in passed in (plug-in code page) as UTF-8; null gives "".
std::string plugin_to_utf8(const char* text);
// A UTF-8 text as the plug-ins read it. Characters the code page does not have become '?'.
std::string utf8_to_plugin(const std::string& text);
// Copies a plug-in-code-page text into a caller buffer of size bytes, cut and always terminated
// (nothing happens for a null buffer or size <= 0).
void copy_to_buffer(const std::string& text, char* buffer, int size);

// A file system path from a UTF-8 path, and from a plug-in's path; a path as UTF-8 again.
std::filesystem::path host_path(const std::string& utf8);
std::filesystem::path plugin_path(const std::string& text);
std::string utf8_path(const std::filesystem::path& path);

// The command line's words after the program's name, in UTF-8 (on win32 taken from the wide
// command line, whatever the system's code page).
std::vector<std::string> utf8_arguments(int argc, char** argv);

} // namespace reference_host
