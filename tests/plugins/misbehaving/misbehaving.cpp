// One source for the misbehaving test plug-ins: each build switches on one misbehaviour.
// Every library implements one effector (index 0, id TP_ID) and one attribute (index 0,
// id TP_ID + 1) unless its misbehaviour says otherwise.
#include <stdexcept>
#include <string>

#include "sdk/plugin.h"

#ifndef TP_ID
#define TP_ID 0x51000000
#endif
#ifndef TP_INTERFACE_VERSION
#define TP_INTERFACE_VERSION 25
#endif
#ifndef TP_NAME
#define TP_NAME "test plug-in"
#endif

namespace {

volatile int zero = 0;
int* volatile nowhere = nullptr;
volatile int stop_depth = -1;
std::string call_log;

__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == stop_depth) return 0;
    return recurse(depth + 1) + pad[0];
}

bool same(const interface_id* a, const interface_id& b) { return a && *a == b; }

class test_effector : public implements<effector_interface> {
public:
    int get_plugin_id() override { return TP_ID; }
    void effector_begin(render_object_interface* render_object, stream_interface* settings) override {
        call_log += std::string("begin(") + (render_object ? "image" : "null") + "," + (settings ? "stream" : "null") +
                    ") ";
#if defined(TP_BEGIN_THROWS)
        throw std::runtime_error("effector_begin gave up");
#elif defined(TP_BEGIN_FAULTS)
        *nowhere = 3;
#endif
    }
    bool effector_ask_settings(stream_interface* settings) override {
        call_log += std::string("ask(") + (settings ? "stream" : "null") + ") ";
#if defined(TP_ASK_FAULTS)
        *nowhere = 4;
#endif
        return true;
    }
    void effector_apply() override {
        call_log += "apply ";
#if defined(TP_APPLY_FAULTS)
        *nowhere = 1;
#elif defined(TP_APPLY_FAULTS_AT)
        static int applied = 0;
        if (++applied == TP_APPLY_FAULTS_AT) *nowhere = 1;
#endif
    }
    int effector_finish() override {
        call_log += "finish ";
        return 77;
    }
    void effector_frame_begin() override { call_log += "frame_begin "; }
    void effector_frame_ready() override { call_log += "frame_ready "; }
    ~test_effector() override { call_log += "released "; }
};

class test_attribute : public implements<attribute_interface> {
public:
    int get_plugin_id() override { return TP_ID + 1; }
    void ask_shape(shape_interface* shape) override { call_log += std::string("ask_shape(") + (shape ? "shape" : "null") + ") "; }
    ~test_attribute() override { call_log += "released "; }
};

[[maybe_unused]] int implementations(const interface_id* iid) {
#if defined(TP_FAULTS_EVERYWHERE)
    if (!same(iid, effector_iid)) *nowhere = 6;
#endif
    if (same(iid, effector_iid)) {
#if defined(TP_HAS_INTERFACE_FAULT)
        *nowhere = 2;
#elif defined(TP_STACK_OVERFLOW)
        return recurse(0);
#elif defined(TP_TWO_EFFECTORS)
        return 2;
#elif defined(TP_HAS_INTERFACE_THROWS)
        throw std::runtime_error("has_interface gave up");
#endif
        return 1;
    }
    if (same(iid, attribute_iid)) return 1;
    return 0;
}

} // namespace

#if defined(TP_DECORATED_ONLY)
#define TP_EXPORT extern "C"
#else
#define TP_EXPORT PLUGIN_EXPORT
#endif

#if defined(TP_NEEDS_MISSING)
extern "C" int tp_missing_dep_value();
#endif

#if !defined(TP_NO_VERSION)
TP_EXPORT int HOST_STDCALL get_interface_version(void*) {
#if defined(TP_NEEDS_MISSING)
    if (tp_missing_dep_value() != 1) return 0;
#endif
#if defined(TP_VERSION_FAULT)
    volatile int numerator = 25;
    return numerator / zero;
#endif
    return TP_INTERFACE_VERSION;
}
#endif

#if !defined(TP_NO_HAS_INTERFACE)
TP_EXPORT int HOST_STDCALL has_interface(const interface_id* iid, host_interface*) { return implementations(iid); }
#endif

TP_EXPORT int HOST_STDCALL get_id(const interface_id* iid, int index, void*) {
#if defined(TP_GET_ID_FAULT) || defined(TP_FAULTS_EVERYWHERE)
    if (same(iid, effector_iid)) __builtin_trap();
#endif
    if (same(iid, effector_iid)) return index == 0 ? TP_ID : 0;
    if (same(iid, attribute_iid)) return index == 0 ? TP_ID + 1 : 0;
    return 0;
}

TP_EXPORT const char* HOST_STDCALL get_name(const interface_id* iid, int index, host_interface*, void*) {
#if defined(TP_NULL_NAME)
    (void)iid;
    (void)index;
    return nullptr;
#else
    (void)index;
    return same(iid, attribute_iid) ? TP_NAME " attribute" : TP_NAME;
#endif
}

#if !defined(TP_NO_CREATE)
TP_EXPORT unknown_interface* HOST_STDCALL create_interface(const interface_id* iid, int index, unknown_interface** out,
                                                         host_interface*, void*) {
#if defined(TP_CREATE_THROWS)
    (void)iid;
    (void)index;
    (void)out;
    throw std::runtime_error("create_interface gave up");
#else
    unknown_interface* made = nullptr;
    if (index == 0 && same(iid, effector_iid)) made = new test_effector;
    if (index == 0 && same(iid, attribute_iid)) made = new test_attribute;
    if (made) made->AddRef();
    if (out) *out = made;
#if defined(TP_CREATE_STORES_FAULTS)
    *nowhere = 5; // after the component was handed over
#endif
    return made;
#endif
}
#endif

#if !defined(TP_DECORATED_ONLY)
TP_EXPORT bool HOST_STDCALL is_resident(const interface_id* iid, int, void*) { return same(iid, attribute_iid); }
TP_EXPORT int HOST_STDCALL get_text_encoding(host_interface*, void*) { return 1; }
#endif

TP_EXPORT bool HOST_STDCALL get_response_to_TOLVEX(const interface_id*, int, void*) { return true; }
#if defined(TP_DECORATED_ONLY)
// Two decorations of one name: the smaller byte count is found first.
TP_EXPORT int HOST_STDCALL probe_a(int) { return 8; }
TP_EXPORT int HOST_STDCALL probe_b(int, int, int) { return 12; }
#endif

// What the library's objects were asked, for the tests (plain C call, not an entry point).
PLUGIN_EXPORT const char* test_call_log() { return call_log.c_str(); }
PLUGIN_EXPORT void test_clear_log() { call_log.clear(); }
