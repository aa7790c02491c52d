#include "core/text_codec.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace reference_host {

#if defined(_WIN32)
namespace {
std::string convert(const std::string& text, unsigned from, unsigned to) {
    if (text.empty()) return {};
    int wide_count = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide_count <= 0) return text;
    std::wstring wide(static_cast<size_t>(wide_count), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), wide_count);
    int count = WideCharToMultiByte(to, 0, wide.data(), wide_count, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return text;
    std::string out(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wide_count, out.data(), count, nullptr, nullptr);
    return out;
}
} // namespace

std::string plugin_to_utf8(const char* text) { return text ? convert(text, 932, CP_UTF8) : std::string(); }
std::string utf8_to_plugin(const std::string& text) { return convert(text, CP_UTF8, 932); }
#else
std::string plugin_to_utf8(const char* text) { return text ? std::string(text) : std::string(); }
std::string utf8_to_plugin(const std::string& text) { return text; }
#endif

void copy_to_buffer(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = text.size();
    if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace reference_host
