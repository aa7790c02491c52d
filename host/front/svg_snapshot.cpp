// SVG pictures of a plug-in window.
#include "front/svg_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The folder the picture names under another name (set while window_svg draws).
const renamed_folder* drawn_renamed = nullptr;

// A plug-in text in UTF-8, the renamed folder named as its new name.
std::string utf8_text(const std::string& host_text) {
    std::string text = host_text;
    if (drawn_renamed && !drawn_renamed->from.empty())
        for (size_t at = text.find(drawn_renamed->from); at != std::string::npos;
             at = text.find(drawn_renamed->from, at + drawn_renamed->to.size()))
            text.replace(at, drawn_renamed->from.size(), drawn_renamed->to);
    return valid_utf8(plugin_to_utf8(text.c_str()));
}


std::string escaped(const std::string& text) {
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
            if (static_cast<unsigned char>(ch) < 0x20) out += ' '; // line breaks and controls: not XML text
            else out += ch;
        }
    }
    return out;
}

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

// The width of a UTF-8 text in the 9-pixel sans-serif, estimated on the wide side per character.
double estimated_width(const std::string& utf8) {
    double width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t bytes = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (bytes == 1) {
            const char c = static_cast<char>(b);
            if (c == ' ') width += 3.0;
            else if (std::strchr("il.,:;'|!", c)) width += 2.6;
            else if (std::strchr("fjrt()[]/-", c)) width += 3.6;
            else if (c == 'm' || c == 'w') width += 8.0;
            else if (c == 'M' || c == 'W') width += 8.8;
            else if (c >= 'A' && c <= 'Z') width += 6.6;
            else width += 5.6;
        } else {
            // CJK and full-width forms take the whole size; other scripts a letter's width.
            width += bytes >= 3 && b >= 0xE1 ? 9.0 : 5.6;
        }
        i += bytes;
    }
    return width;
}

// How a label is drawn in room pixels: whole, squeezed to room when that takes no more than three
// tenths off, else cut at a character with an ellipsis; length > 0 when the viewer must fit it to
// that. Nothing in a room too narrow for a letter (a popup of its arrow alone).
struct fitted_text {
    std::string text;
    double length = 0;
};
constexpr double most_squeeze = 0.7;
constexpr double narrowest_room = 6;
fitted_text fit_text(const std::string& utf8, double room) {
    const double width = estimated_width(utf8);
    if (width <= room) return {utf8, 0};
    if (width * most_squeeze <= room) return {utf8, std::max(1.0, room)};
    if (room < narrowest_room) return {};
    const std::string ellipsis = "\xe2\x80\xa6"; // U+2026 in UTF-8
    std::string cut;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t bytes = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const std::string longer = utf8.substr(0, i + bytes);
        if (estimated_width(longer + ellipsis) * most_squeeze > room) break;
        cut = longer;
        i += bytes;
    }
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    const std::string text = cut + ellipsis;
    return {text, std::max(1.0, std::min(room, estimated_width(text)))};
}

void text_element(std::ostream& out, double x, double y, const char* anchor, const std::string& fill,
                  const std::string& host_text, double room) {
    const fitted_text fitted = fit_text(utf8_text(host_text), room);
    if (fitted.text.empty()) return;
    out << "<text x=\"" << x << "\" y=\"" << y + baseline_offset << "\" text-anchor=\"" << anchor << "\" " << font
        << " fill=\"" << fill << "\"";
    if (fitted.length > 0) out << " textLength=\"" << fitted.length << "\" lengthAdjust=\"spacingAndGlyphs\"";
    out << ">" << escaped(fitted.text) << "</text>";
}

void painted_face(std::ostream& out, const control_record& c) {
    std::string fill = "#000000";
    for (const draw_call& d : c.face) {
        int x = d.rect.left - c.rect.left, y = d.rect.top - c.rect.top;
        int w = std::max(0, d.rect.right - d.rect.left), h = std::max(0, d.rect.bottom - d.rect.top);
        switch (d.what) {
        case draw_call::op::color: fill = colour(d.red, d.green, d.blue); break;
        case draw_call::op::fill:
            out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h << "\" fill=\""
                << fill << "\"/>";
            break;
        case draw_call::op::text: {
            // centred in its rectangle, within the control
            const double centre = x + w / 2.0;
            const double room = std::min<double>(w, 2 * std::min(centre, (c.rect.right - c.rect.left) - centre));
            text_element(out, centre, y + h / 2.0, "middle", fill, d.text, std::max(0.0, room));
            break;
        }
        }
    }
}

void host_face(std::ostream& out, const control_record& c, int w, int h) {
    switch (c.kind) {
    case control_kind::button:
        out << "<rect x=\"0.5\" y=\"0.5\" width=\"" << std::max(0, w - 1) << "\" height=\"" << std::max(0, h - 1)
            << "\" rx=\"2\" fill=\"#e4e4e4\" stroke=\"#7a7a7a\"/>";
        text_element(out, w / 2.0, h / 2.0, "middle", "#000000", c.shown_text(), w - 4);
        break;
    case control_kind::popup:
        out << "<rect x=\"0.5\" y=\"0.5\" width=\"" << std::max(0, w - 1) << "\" height=\"" << std::max(0, h - 1)
            << "\" fill=\"#ffffff\" stroke=\"#7a7a7a\"/>";
        text_element(out, 3, h / 2.0, "start", "#000000", c.shown_text(), (w > 14 ? w - 10 : w) - 4);
        if (w > 14)
            out << "<path d=\"M" << w - 10 << ' ' << h / 2 - 2 << "h6l-3 4z\" fill=\"#303030\"/>";
        break;
    case control_kind::static_text: text_element(out, 1, h / 2.0, "start", "#000000", c.caption, w - 2); break;
    }
}

} // namespace

std::string xml_text(const std::string& host_text) { return escaped(utf8_text(host_text)); }

std::string window_svg(const window_services_impl& window, const renamed_folder& renamed) {
    drawn_renamed = &renamed;
    struct reset {
        ~reset() { drawn_renamed = nullptr; }
    } reset_after;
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
        if (c.rect.left >= width || c.rect.top >= height || c.rect.right <= 0 || c.rect.bottom <= 0) continue;
        // A nested viewport clips the face to the control, the root one to the window.
        out << "<svg x=\"" << c.rect.left << "\" y=\"" << c.rect.top << "\" width=\"" << w << "\" height=\"" << h
            << "\" overflow=\"hidden\" data-id=\"" << c.id << "\" data-kind=\"" << kind_name(c.kind) << "\">";
        if (!c.help.empty()) out << "<title>" << escaped(utf8_text(c.help)) << "</title>";
        if (c.paints_itself) painted_face(out, c);
        else host_face(out, c, w, h);
        out << "</svg>\n";
    }
    out << "</svg>\n";
    return out.str();
}

void write_window_svg(const window_services_impl& window, const std::string& path, const renamed_folder& renamed) {
    const std::string svg = window_svg(window, renamed);
    std::ofstream file(host_path(path), std::ios::binary | std::ios::trunc);
    if (!file) throw host_error("cannot write " + path);
    file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    file.close();
    if (!file) throw host_error("cannot write " + path);
}

} // namespace reference_host
