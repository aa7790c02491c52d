// Platform services on Windows: kernel, image helper, shell and common dialogs.
#include <windows.h>
// after windows.h
#include <commdlg.h>
#include <imagehlp.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/bounded_text.h"

namespace tolvex::platform {

namespace {
constexpr char sep = path_separator;
// "フォルダを選択してください。" in code page 932 (this file is compiled without a charset change).
constexpr char folder_dialog_title[] =
    "\x83\x74\x83\x48\x83\x8B\x83\x5F\x82\xF0\x91\x49\x91\xF0\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";

BROWSEINFOA folder_dialog; // one folder dialog at a time
} // namespace

int character_size(const char* text) {
    if (!text || !*text) return 0;
    return IsDBCSLeadByte(static_cast<BYTE>(*text)) && text[1] ? 2 : 1;
}

const char* first_separator(const char* path) {
    if (!path) return nullptr;
    for (const char* p = path; *p; p += character_size(p))
        if (*p == sep) return p;
    return nullptr;
}

const char* last_separator(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; p && (p = first_separator(p)); ++p) last = p;
    return last;
}

bool host_app_folder(char* buffer, int size) {
    if (!buffer || size < 2) return false;
    buffer[0] = '\0';
    char exe[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), exe, sizeof exe);
    if (n == 0 || n >= sizeof exe) return false;
    const char* last = last_separator(exe);
    if (!last) return false;
    const size_t length = static_cast<size_t>(last - exe) + 1;
    // A folder that does not fit is no answer: a cut path would name another folder.
    if (length > static_cast<size_t>(size) - 1) return false;
    std::memcpy(buffer, exe, length);
    buffer[length] = '\0';
    return true;
}

bool name_in_folder(const char* parent, const char* name) {
    char found[512];
    char* file_part = nullptr;
    const DWORD n = SearchPathA(parent, name, "", sizeof found, found, &file_part);
    if (n == 0 || n >= sizeof found) return false;
    // The search finds files too.
    const DWORD attributes = GetFileAttributesA(found);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool root_folder_exists(const char* root) {
    // Only a drive letter's root: "X:\".
    if (!root) return false;
    const char letter = static_cast<char>(root[0] | 0x20);
    if (letter < 'a' || letter > 'z' || root[1] != ':' || root[2] != sep || root[3]) return false;
    const DWORD attributes = GetFileAttributesA(root);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool make_folder_path(const char* path) {
    if (!path) return false;
    return MakeSureDirectoryPathExists(path) != FALSE;
}

bool is_plain_folder(const char* path) {
    if (!path || !path[0]) return false;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool make_plain_folder(const char* path) {
    if (is_plain_folder(path)) return true;
    if (!path || !path[0] || (!CreateDirectoryA(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)) return false;
    return is_plain_folder(path);
}

bool choose_folder(void* owner, char* path) {
    if (!path) return false;
    LPITEMIDLIST root = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(static_cast<HWND>(owner), CSIDL_DRIVES, &root))) root = nullptr;
    char display[MAX_PATH + 1] = {};
    std::memset(&folder_dialog, 0, sizeof folder_dialog);
    folder_dialog.hwndOwner = static_cast<HWND>(owner);
    folder_dialog.pidlRoot = root;
    folder_dialog.pszDisplayName = display;
    folder_dialog.lpszTitle = folder_dialog_title;
    folder_dialog.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&folder_dialog);
    char folder[MAX_PATH + 1] = {};
    const bool got = chosen && SHGetPathFromIDListA(chosen, folder) && folder[0];
    IMalloc* shell_malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&shell_malloc)) && shell_malloc) {
        if (chosen) shell_malloc->Free(chosen);
        if (root) shell_malloc->Free(root);
        shell_malloc->Release();
    }
    if (!got) return false;
    size_t n = std::strlen(folder);
    if (n > MAX_PATH - 1) return false;
    std::memcpy(path, folder, n);
    if (folder[n - 1] != sep) path[n++] = sep;
    path[n] = '\0';
    return true;
}

bool choose_save_file(void* owner, const char* filter, const char* title, char* folder, char* file_name) {
    if (!folder || !file_name) return false;
    char file[520];
    copy_bounded(file, folder);
    append_bounded(file, file_name);
    char file_title[520] = {};
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = static_cast<HWND>(owner);
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = file_title;
    ofn.nMaxFileTitle = sizeof file_title;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_LONGNAMES;
    if (!GetSaveFileNameA(&ofn)) return false;
    return split_chosen_file(file, file_title, folder, file_name);
}

void utf8_to_oem_text(const char* source, char* destination, int size) {
    if (!destination || size <= 0) return;
    if (!source || !source[0]) {
        destination[0] = '\0';
        return;
    }
    const int wide_length = MultiByteToWideChar(65001, 0, source, -1, nullptr, 0);
    wchar_t* wide = wide_length > 0 ? static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * wide_length)) : nullptr;
    char* out = nullptr;
    if (wide && MultiByteToWideChar(65001, 0, source, -1, wide, wide_length) > 0) {
        const int out_length = WideCharToMultiByte(CP_OEMCP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (out_length > 0) {
            out = static_cast<char*>(std::malloc(out_length));
            if (out && WideCharToMultiByte(CP_OEMCP, 0, wide, -1, out, out_length, nullptr, nullptr) <= 0) {
                std::free(out);
                out = nullptr;
            }
        }
    }
    copy_bounded(destination, static_cast<size_t>(size), out ? out : source);
    std::free(out);
    std::free(wide);
}

namespace {
thread_local std::string last_load_error;

// The system's text of an error code (the message table's "%1" as "the library"), with its number.
std::string system_error_text(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    for (size_t at = out.find("%1"); at != std::string::npos; at = out.find("%1", at)) out.replace(at, 2, "the library");
    if (out.empty()) out = "unknown error";
    return out + " (error " + std::to_string(error) + ")";
}
} // namespace

module_handle load_library(const char* path) {
    if (!path || !path[0]) {
        last_load_error = "no path";
        return nullptr;
    }
    // A library with a missing dependency fails quietly instead of showing a system box.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path);
    const DWORD error = module ? 0 : GetLastError();
    SetErrorMode(previous);
    if (!module) last_load_error = system_error_text(error);
    return reinterpret_cast<module_handle>(module);
}

std::string load_library_error() { return last_load_error; }

void free_library(module_handle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

void* find_export(module_handle module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool for_each_export_name_raw(module_handle module, void (*fn)(void* context, const char* name), void* context) {
    if (!module || !fn) return false;
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) return false;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0 || dir.Size == 0) return true; // exports nothing
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) fn(context, reinterpret_cast<const char*>(base + names[i]));
    return true;
}

void for_each_entry_raw(const char* folder, void (*fn)(void* context, const char* name, bool is_folder),
                        void* context) {
    if (!folder || !fn) return;
    std::string pattern(folder);
    if (!pattern.empty() && !ends_in_separator(pattern.c_str())) pattern += sep;
    pattern += "*.*";
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
        // Junctions and folder links are not reported as folders, so no walk follows one into a loop.
        const bool is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                               !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        fn(context, data.cFileName, is_folder);
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

} // namespace tolvex::platform
