// Plug-in libraries and the program's folder: LoadLibrary on Windows, dlopen elsewhere.
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <string.h>

#include "host.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void* module_load(const char* path) { return (void*)LoadLibraryA(path); }

void* module_symbol(void* module, const char* name) { return (void*)GetProcAddress((HMODULE)module, name); }

// FreeLibrary answers non-zero for success, dlclose 0; both builds turn that into true for
// success.
bool module_free(void* module) { return FreeLibrary((HMODULE)module) != 0; }

bool folder_exists(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    // The error value has all bits set, so the directory bit alone would pass for a path that does
    // not exist.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool program_folder(char* out, size_t size) {
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    // A path that does not fit is cut and n is then the buffer's size, so it is refused as well as
    // 0.
    if (n == 0 || n >= sizeof path) return false;
    char* last = strrchr(path, '\\');
    // For C:\a\h.exe the last separator is at index 4: the five characters up to it and the
    // terminator need 4 + 2 = 6 bytes in out.
    if (!last || (size_t)(last - path) + 2 > size) return false;
    last[1] = '\0';
    memcpy(out, path, strlen(path) + 1);
    return true;
}

#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

// RTLD_NOW makes a library with unresolved functions fail here, not at a later call.
void* module_load(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

// A data pointer and a function pointer have the same size here (POSIX asks it of dlsym).
void* module_symbol(void* module, const char* name) { return dlsym(module, name); }

bool module_free(void* module) { return dlclose(module) == 0; }

bool folder_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool program_folder(char* out, size_t size) {
    char path[4096];
    // readlink writes no terminator, so one byte is kept back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    char* last = strrchr(path, '/');
    if (!last || (size_t)(last - path) + 2 > size) return false;
    last[1] = '\0';
    memcpy(out, path, strlen(path) + 1);
    return true;
}

#endif
