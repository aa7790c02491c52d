// A picture of a plug-in window as SVG: the window rectangle's size in pixels, every control
// that lies in it drawn as the host would draw it, self-painted faces from their recorded calls.
#pragma once
#include <string>

#include "front/window_services_impl.h"

namespace reference_host {

// A plug-in text made fit for XML character data and attribute values (UTF-8, escaped).
std::string xml_text(const std::string& host_text);
std::string window_svg(const window_services_impl& window);
// Writes window_svg to path; throws host_error when the file cannot be written.
void write_window_svg(const window_services_impl& window, const std::string& path);

} // namespace reference_host
