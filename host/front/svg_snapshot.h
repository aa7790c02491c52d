// A picture of a plug-in window as SVG: the window rectangle's size in pixels, every control
// that lies in it drawn as the host would draw it, self-painted faces from their recorded calls.
#pragma once
#include <string>

#include "front/window_services_impl.h"

namespace reference_host {

// A plug-in text made fit for XML character data and attribute values (UTF-8, escaped).
std::string xml_text(const std::string& host_text);
// A folder that the picture names under another name: every text of the window that names
// `from` names `to` instead (both in the plug-in code page).
struct renamed_folder {
    std::string from, to;
};
// Every label is drawn whole inside its control, squeezed a little when it is wider (SVG
// textLength), or cut at a character with an ellipsis when squeezing would take more than three
// tenths; a control too narrow for a letter shows none.
std::string window_svg(const window_services_impl& window, const renamed_folder& renamed = {});

// Writes window_svg to path (UTF-8); throws host_error when the file cannot be written.
void write_window_svg(const window_services_impl& window, const std::string& path, const renamed_folder& renamed = {});

} // namespace reference_host
