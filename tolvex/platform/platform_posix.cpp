// Platform services on Linux: /proc/self/exe, stat/mkdir, iconv, dlopen and the host's pickers.
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/bounded_text.h"
#include "sdk/host.h"

namespace tolvex::platform {

namespace {
constexpr char sep = path_separator;

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

// UTF-8 has no second byte that could be a separator or a letter: every byte is compared alone.
int character_size(const char* text) { return text && *text ? 1 : 0; }
const char* first_separator(const char* path) { return path ? std::strchr(path, sep) : nullptr; }
const char* last_separator(const char* path) { return path ? std::strrchr(path, sep) : nullptr; }

bool host_app_folder(char* buffer, int size) {
    if (!buffer || size < 2) return false;
    buffer[0] = '\0';
    std::string exe(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return false;
    exe.resize(static_cast<size_t>(n));
    const size_t last = exe.rfind(sep);
    if (last == std::string::npos) return false;
    // A folder that does not fit is no answer: a cut path would name another folder.
    if (last + 1 > static_cast<size_t>(size) - 1) return false;
    std::memcpy(buffer, exe.data(), last + 1);
    buffer[last + 1] = '\0';
    return true;
}

bool name_in_folder(const char* parent, const char* name) { return is_folder(std::string(parent) + name); }

bool root_folder_exists(const char*) { return false; }

bool make_folder_path(const char* path) {
    if (!path) return false;
    const std::string p(path);
    const size_t last = p.rfind(sep);
    if (last == std::string::npos) return true; // nothing before a separator to create
    for (size_t i = p.find(sep, 1); i != std::string::npos && i <= last; i = p.find(sep, i + 1)) {
        const std::string prefix = p.substr(0, i);
        if (prefix.empty() || prefix.back() == sep) continue;
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    const std::string folder = p.substr(0, last);
    return folder.empty() || is_folder(folder);
}

bool is_plain_folder(const char* path) {
    struct stat st;
    return path && path[0] && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_plain_folder(const char* path) {
    if (is_plain_folder(path)) return true;
    if (!path || !path[0] || (::mkdir(path, 0777) != 0 && errno != EEXIST)) return false;
    return is_plain_folder(path);
}

bool choose_folder(void* owner, char* path) {
    if (!owner || !path) return false;
    auto* picker = static_cast<file_picker_interface*>(owner);
    char chosen[260] = {}; // a path of at most 259 characters
    copy_bounded(chosen, path);
    if (!picker->pick_folder("フォルダを選択してください。", chosen, static_cast<int>(sizeof chosen))) return false;
    chosen[sizeof chosen - 1] = '\0';
    if (!chosen[0]) return false;
    size_t n = std::strlen(chosen);
    std::memcpy(path, chosen, n);
    if (chosen[n - 1] != sep) path[n++] = sep;
    path[n] = '\0';
    return true;
}

bool choose_save_file(void* owner, const char* filter, const char* title, char* folder, char* file_name) {
    (void)filter; // the host's picker takes no filter
    if (!owner || !folder || !file_name) return false;
    auto* picker = static_cast<file_picker_interface*>(owner);
    char initial[520];
    copy_bounded(initial, folder);
    append_bounded(initial, file_name);
    char chosen[520] = {};
    if (!picker->pick_save_file(title ? title : "", initial, chosen, static_cast<int>(sizeof chosen))) return false;
    chosen[sizeof chosen - 1] = '\0';
    if (!chosen[0]) return false;
    return split_chosen_file(chosen, nullptr, folder, file_name);
}

void utf8_to_oem_text(const char* source, char* destination, int size) {
    if (!destination || size <= 0) return;
    if (!source || !source[0]) {
        destination[0] = '\0';
        return;
    }
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || !codeset[0] || strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) {
        copy_bounded(destination, static_cast<size_t>(size), source);
        return;
    }
    const size_t in_length = std::strlen(source);
    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        copy_bounded(destination, static_cast<size_t>(size), source);
        return;
    }
    const size_t out_capacity = in_length * 4 + 16;
    char* out = static_cast<char*>(std::malloc(out_capacity));
    bool ok = out != nullptr;
    size_t out_used = 0;
    if (ok) {
        char* in = const_cast<char*>(source);
        size_t in_left = in_length;
        char* o = out;
        size_t out_left = out_capacity - 1;
        ok = iconv(cd, &in, &in_left, &o, &out_left) != static_cast<size_t>(-1) && in_left == 0 &&
             iconv(cd, nullptr, nullptr, &o, &out_left) != static_cast<size_t>(-1);
        out_used = static_cast<size_t>(o - out);
    }
    iconv_close(cd);
    if (ok) {
        out[out_used] = '\0';
        copy_bounded(destination, static_cast<size_t>(size), out);
    } else {
        copy_bounded(destination, static_cast<size_t>(size), source);
    }
    std::free(out);
}

namespace {
thread_local std::string last_load_error;
}

module_handle load_library(const char* path) {
    if (!path || !path[0]) {
        last_load_error = "no path";
        return nullptr;
    }
    void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = ::dlerror();
        last_load_error = error ? error : "unknown error";
        // dlerror starts with the path it was given; the caller names the library itself.
        const std::string prefix = std::string(path) + ": ";
        if (last_load_error.compare(0, prefix.size(), prefix) == 0) last_load_error.erase(0, prefix.size());
    }
    return module;
}

std::string load_library_error() { return last_load_error; }

void free_library(module_handle module) {
    if (module) ::dlclose(module);
}

void* find_export(module_handle module, const char* name) {
    if (!module || !name) return nullptr;
    return ::dlsym(module, name);
}

bool for_each_export_name_raw(module_handle module, void (*fn)(void* context, const char* name), void* context) {
    if (!module || !fn) return false;
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return false;
    const auto base = static_cast<uintptr_t>(map->l_addr);
    auto address = [base](ElfW(Addr) value) -> uintptr_t {
        // The loader relocates these entries in place on most systems; an unrelocated one is an offset.
        return value < base ? base + value : value;
    };
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const uint32_t* hash = nullptr;
    const uint32_t* gnu_hash = nullptr;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(address(d->d_un.d_ptr)); break;
        case DT_STRTAB: strings = reinterpret_cast<const char*>(address(d->d_un.d_ptr)); break;
        case DT_HASH: hash = reinterpret_cast<const uint32_t*>(address(d->d_un.d_ptr)); break;
        case DT_GNU_HASH: gnu_hash = reinterpret_cast<const uint32_t*>(address(d->d_un.d_ptr)); break;
        default: break;
        }
    }
    if (!symbols || !strings) return false;
    size_t symbol_count = 0;
    if (hash) {
        symbol_count = hash[1];
    } else if (gnu_hash) {
        const uint32_t buckets = gnu_hash[0], first = gnu_hash[1], bloom_words = gnu_hash[2];
        const uint32_t* bucket = gnu_hash + 4 + bloom_words * (sizeof(ElfW(Addr)) / 4);
        const uint32_t* chain = bucket + buckets;
        uint32_t last = 0;
        for (uint32_t b = 0; b < buckets; ++b) last = bucket[b] > last ? bucket[b] : last;
        if (last < first) {
            symbol_count = first;
        } else {
            while ((chain[last - first] & 1u) == 0) ++last;
            symbol_count = last + 1;
        }
    } else {
        return false;
    }
    for (size_t i = 0; i < symbol_count; ++i) {
        const ElfW(Sym)& sym = symbols[i];
        if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
        const int binding = ELF64_ST_BIND(sym.st_info);
        if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
        fn(context, strings + sym.st_name);
    }
    return true;
}

void for_each_entry_raw(const char* folder, void (*fn)(void* context, const char* name, bool is_folder),
                        void* context) {
    if (!folder || !fn) return;
    DIR* dir = ::opendir(folder[0] ? folder : ".");
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        bool folder_entry = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            // Symbolic links are never reported as folders, so no walk follows one into a loop.
            std::string full(folder);
            if (!full.empty() && full.back() != sep) full += sep;
            full += e->d_name;
            struct stat st;
            folder_entry = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        fn(context, e->d_name, folder_entry);
    }
    ::closedir(dir);
}

} // namespace tolvex::platform
