// Loads a library and finds its entry points (kept apart: <windows.h> and the sdk headers
// both declare IID_IUnknown).
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

void* load_module(const char* path) {
#if defined(_WIN32)
    return LoadLibraryA(path);
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* find_entry(void* module, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}
