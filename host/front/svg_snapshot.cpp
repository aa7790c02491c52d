// SVG pictures of a plug-in window.
#include "front/svg_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/text_codec.h"
#include "front/terminal.h"

namespace reference_host {

namespace {

// 9-pixel text; the baseline sits a third of the size below the middle (viewers differ on
// dominant-baseline, so it is not used).
const char* const font = "font-family=\"sans-serif\" font-size=\"9\"";
constexpr double baseline_offset = 3.0;

// Each channel is clamped to 0..1 and scaled to 0..255, so it always takes two hex digits and the
// result fits the 8-byte buffer with its terminator. For example, 0.5 becomes 128, written as 80.
std::string colour(float r, float g, float b) {
    auto channel = [](float v) {
        if (!(v >= 0.0f)) v = 0.0f; // also NaN
        if (v > 1.0f) v = 1.0f;
        return static_cast<int>(std::lround(v * 255.0f));
    };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channel(r), channel(g), channel(b));
    return buffer;
}

// y is the wanted middle of the text; a middle of 10 puts the baseline at 13. The text is escaped
// here, but anchor and fill go in as they are and must already be valid attribute values.
void text_element(std::ostream& out, double x, double y, const char* anchor, const std::string& fill,
                  const std::string& text) {
    out << "<text x=\"" << x << "\" y=\"" << y + baseline_offset << "\" text-anchor=\"" << anchor << "\" " << font << " fill=\"" << fill << "\">" << xml_text(text)
        << "</text>";
}

// Replays the recorded draw calls in order. A color call draws nothing but sets the fill for the
// calls after it, starting from black. Positions are made relative to the control's corner because
// window_svg wraps each face in a viewport placed there.
void painted_face(std::ostream& out, const control_record& c) {
    std::string fill = "#000000";
    for (const draw_call& d : c.face) {
        int x = d.rect.left - c.rect.left, y = d.rect.top - c.rect.top;
        // A negative width or height is an error in SVG, so reversed rectangles shrink to zero.
        int w = std::max(0, d.rect.right - d.rect.left), h = std::max(0, d.rect.bottom - d.rect.top);
        switch (d.what) {
        case draw_call::op::color: fill = colour(d.red, d.green, d.blue); break;
        case draw_call::op::fill:
            out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h << "\" fill=\""
                << fill << "\"/>";
            break;
        case draw_call::op::text: text_element(out, x + w / 2.0, y + h / 2.0, "middle", fill, d.text); break;
        }
    }
}

void host_face(std::ostream& out, const control_record& c, int w, int h) {
    switch (c.kind) {
    case control_kind::button:
        // The one-pixel stroke is centred on the outline, so the half-pixel inset keeps it inside
        // the control: at w = 80 the outline runs from 0.5 to 79.5 and the stroke covers 0 to 80.
        out << "<rect x=\"0.5\" y=\"0.5\" width=\"" << std::max(0, w - 1) << "\" height=\"" << std::max(0, h - 1)
            << "\" rx=\"2\" fill=\"#e4e4e4\" stroke=\"#7a7a7a\"/>";
        text_element(out, w / 2.0, h / 2.0, "middle", "#000000", c.shown_text());
        break;
    case control_kind::popup:
        out << "<rect x=\"0.5\" y=\"0.5\" width=\"" << std::max(0, w - 1) << "\" height=\"" << std::max(0, h - 1)
            << "\" fill=\"#ffffff\" stroke=\"#7a7a7a\"/>";
        text_element(out, 3, h / 2.0, "start", "#000000", c.shown_text());
        // The arrow spans w - 10 to w - 4 and is left out when the popup is too narrow for it.
        if (w > 14)
            out << "<path d=\"M" << w - 10 << ' ' << h / 2 - 2 << "h6l-3 4z\" fill=\"#303030\"/>";
        break;
    case control_kind::static_text: text_element(out, 1, h / 2.0, "start", "#000000", c.caption); break;
    }
}

} // namespace

// Escaping runs once over the converted text, so the & of an added entity is not escaped again.
// Going byte by byte is sound because the bytes of multi-byte UTF-8 characters never equal an
// ASCII character.
std::string xml_text(const std::string& host_text) {
    std::string text = valid_utf8(plugin_to_utf8(host_text.c_str()));
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Where char is signed, those bytes are negative; without the cast they would count as
            // controls and turn into blanks.
            if (static_cast<unsigned char>(ch) < 0x20) out += ' '; // line breaks and controls: not XML text
            else out += ch;
        }
    }
    return out;
}

// Controls are drawn in the order of controls(), so a later one covers an earlier one where they
// overlap.
std::string window_svg(const window_services_impl& window) {
    window_rect r = window.window();
    int width = std::max(0, r.right - r.left), height = std::max(0, r.bottom - r.top);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"#d8d8d8\"/>\n";
    for (const auto& p : window.controls()) {
        const control_record& c = *p;
        int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
        if (w <= 0 || h <= 0) continue;
        // Controls wholly outside the window are skipped, including one that only touches its
        // edge; partly visible ones stay and are clipped.
        if (c.rect.left >= width || c.rect.top >= height || c.rect.right <= 0 || c.rect.bottom <= 0) continue;
        // A nested viewport clips the face to the control, the root one to the window.
        out << "<svg x=\"" << c.rect.left << "\" y=\"" << c.rect.top << "\" width=\"" << w << "\" height=\"" << h
            << "\" overflow=\"hidden\" data-id=\"" << c.id << "\" data-kind=\"" << kind_name(c.kind) << "\">";
        // Viewers commonly show a title element as a tooltip.
        if (!c.help.empty()) out << "<title>" << xml_text(c.help) << "</title>";
        if (c.paints_itself) painted_face(out, c);
        else host_face(out, c, w, h);
        out << "</svg>\n";
    }
    out << "</svg>\n";
    return out.str();
}

void write_window_svg(const window_services_impl& window, const std::string& path, const renamed_folder& renamed) {
    std::string svg = window_svg(window);
    if (!renamed.from.empty()) {
        // Both folder names are escaped as the picture's text was; otherwise a folder containing &
        // would never match its &amp; form.
        const std::string from = xml_text(renamed.from), to = xml_text(renamed.to);
        // The search resumes after the inserted name, so a new name that contains the old one
        // cannot loop forever.
        for (size_t at = svg.find(from); at != std::string::npos; at = svg.find(from, at + to.size()))
            svg.replace(at, from.size(), to);
    }
    // Binary mode keeps the line ends as plain \n on every platform.
    std::ofstream file(host_path(path), std::ios::binary | std::ios::trunc);
    if (!file) throw host_error("cannot write " + path);
    file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    // Closing flushes the buffer, so a write error such as a full disk may show only now; the
    // stream is therefore tested after it.
    file.close();
    if (!file) throw host_error("cannot write " + path);
}

} // namespace reference_host
