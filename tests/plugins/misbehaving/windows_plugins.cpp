// Test plug-ins that do what plug-ins written for Windows do: one effector (index 0, id TP_ID).
//   TP_PROBES_MEMORY   has_interface probes an unreadable address with IsBadReadPtr, whose own
//                      handler takes the access violation; the plug-in is a correct effector.
//   TP_DLLMAIN_FAULTS  DllMain dereferences null while the library is attached.
//   TP_STARTS_THREAD   has_interface starts a thread and answers 1 only when it ran.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "sdk/plugin.h"

namespace {

int* volatile nowhere = nullptr;

bool same(const interface_id* a, const interface_id& b) { return a && *a == b; }

class probing_effector : public implements<effector_interface> {
public:
    int get_plugin_id() override { return TP_ID; }
    void effector_begin(render_object_interface*, stream_interface*) override {}
    bool effector_ask_settings(stream_interface*) override { return true; }
    void effector_apply() override {}
    int effector_finish() override { return 0; }
    void effector_frame_begin() override {}
    void effector_frame_ready() override {}
};

[[maybe_unused]] DWORD WINAPI note_start(void* ran) {
    *static_cast<volatile LONG*>(ran) = 1;
    return 0;
}

int effectors() {
#if defined(TP_PROBES_MEMORY)
    // Unreadable: the probe answers true and the plug-in goes on.
    if (!IsBadReadPtr(reinterpret_cast<const void*>(uintptr_t(16)), 4)) return 0;
#elif defined(TP_STARTS_THREAD)
    volatile LONG ran = 0;
    HANDLE thread = CreateThread(nullptr, 0, note_start, const_cast<LONG*>(&ran), 0, nullptr);
    if (!thread) return 0;
    // A thread cannot start while another holds the loader lock.
    const DWORD waited = WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
    if (waited != WAIT_OBJECT_0 || !ran) return 0;
#endif
    return 1;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
#if defined(TP_DLLMAIN_FAULTS)
    if (reason == DLL_PROCESS_ATTACH) *nowhere = 1;
#else
    (void)reason;
#endif
    return TRUE;
}

PLUGIN_EXPORT int HOST_STDCALL get_interface_version(void*) { return 25; }

PLUGIN_EXPORT int HOST_STDCALL has_interface(const interface_id* iid, host_interface*) {
    return same(iid, effector_iid) ? effectors() : 0;
}

PLUGIN_EXPORT int HOST_STDCALL get_id(const interface_id* iid, int index, void*) {
    return same(iid, effector_iid) && index == 0 ? TP_ID : 0;
}

PLUGIN_EXPORT const char* HOST_STDCALL get_name(const interface_id*, int, host_interface*, void*) { return TP_NAME; }

PLUGIN_EXPORT unknown_interface* HOST_STDCALL create_interface(const interface_id* iid, int index, unknown_interface** out,
                                                             host_interface*, void*) {
    unknown_interface* made = nullptr;
    if (index == 0 && same(iid, effector_iid)) made = new probing_effector;
    if (made) made->AddRef();
    if (out) *out = made;
    return made;
}
