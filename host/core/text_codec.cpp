#include "core/text_codec.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace reference_host {

#if defined(_WIN32)
namespace {
std::wstring to_wide(const std::string& text, unsigned code_page) {
    if (text.empty()) return {};
    int count = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

// No best fit: a character the code page lacks becomes '?' instead of a look-alike ("e" for "é"),
// which would name another file.
std::string from_wide(const std::wstring& wide, unsigned code_page) {
    if (wide.empty()) return {};
    const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = static_cast<int>(wide.size());
    int count = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string out(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(code_page, flags, wide.data(), size, out.data(), count, nullptr, nullptr);
    return out;
}
} // namespace

std::string plugin_to_utf8(const char* text) { return text ? from_wide(to_wide(text, CP_ACP), CP_UTF8) : std::string(); }
std::string utf8_to_plugin(const std::string& text) { return from_wide(to_wide(text, CP_UTF8), CP_ACP); }

std::vector<std::string> utf8_arguments(int, char**) {
    std::vector<std::string> words;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return words;
    for (int i = 1; i < count; ++i) words.push_back(from_wide(wide[i], CP_UTF8));
    LocalFree(wide);
    return words;
}
#else
std::string plugin_to_utf8(const char* text) { return text ? std::string(text) : std::string(); }
std::string utf8_to_plugin(const std::string& text) { return text; }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
    return words;
}
#endif

std::filesystem::path host_path(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }
std::filesystem::path plugin_path(const std::string& text) { return host_path(plugin_to_utf8(text.c_str())); }

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void copy_to_buffer(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = text.size();
    if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace reference_host
