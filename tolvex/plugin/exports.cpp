// The library's entry points and its component factory.
#include "plugin/exports.h"

#include <new>

#include "core/state.h"
#include "controller/window_component.h"
#include "effects/own_effector.h"

namespace tolvex {
namespace {

constexpr char product_name[] = "TOLVEX";
constexpr char maker_name[] = "Orlan";
constexpr char maker_text[] = "Orlan  https://tolvex.example.org/";
constexpr char description_english[] = "This plugin serves TOLVEX.";
constexpr char description_japanese[] =
    "TOLVEXプラグインです。アニメーション作成をスムーズ行うように設計されています。指定したコマだけのレンダリングや、指定したコマだけのエフェクタの実行ができます。また、エフェクトを掛ける前のレンダリング結果を保存することができ、レンダリングせずにエフェクタを掛けることができます。つまり、レンダリングを１回だけ行い、エフェクタの効果だけを何回も行うことができます。アニメーションにも対応しているので、レンダリングコストが節約できます。";
constexpr char effector_name_english[] = "Save each image(TOLVEX)";
constexpr char effector_name_japanese[] = "連番ファイル保存(TOLVEX)";

constexpr int interface_version = 25;
constexpr int exception_answer = 2;
constexpr int japanese_code_page = 932;

// The host's language answer; a missing host or a failing query counts as English.
bool host_is_japanese(host_interface* host) noexcept {
    if (!host) return false;
    try {
        return host->is_japanese_mode();
    } catch (...) {
        return false;
    }
}

bool is_iid(const interface_id* iid, const interface_id& expected) { return iid && *iid == expected; }

// A new component for an identity, or null (unknown identity, no host, or construction failed).
unknown_interface* make_component(const interface_id* iid, host_interface* host) noexcept {
    if (!host) return nullptr;
    try {
        if (is_iid(iid, window_iid)) return new window_component(host);
        if (is_iid(iid, effector_iid)) return new effector_component(host);
    } catch (...) {
    }
    return nullptr;
}

} // namespace
} // namespace tolvex

using namespace tolvex;

extern "C" {

int HOST_STDCALL has_interface(const interface_id* iid, host_interface* host) noexcept {
    (void)host;
    return is_iid(iid, window_iid) || is_iid(iid, effector_iid) ? 1 : 0;
}

const char* HOST_STDCALL get_name(const interface_id* iid, int index, host_interface* host, void* reserved) noexcept {
    (void)index;
    (void)reserved;
    if (!host_app) host_app = host;
    const bool japanese = host_is_japanese(host);
    if (is_iid(iid, effector_iid)) return japanese ? effector_name_japanese : effector_name_english;
    return product_name;
}

int HOST_STDCALL get_interface_version(void* reserved) noexcept {
    (void)reserved;
    return interface_version;
}

unknown_interface* HOST_STDCALL create_interface(const interface_id* iid, int index, unknown_interface** out,
                                                 host_interface* host, void* reserved) noexcept {
    (void)index;
    (void)reserved;
    unknown_interface* component = make_component(iid, host);
    if (!component) return nullptr;
    component->AddRef();
    if (out) *out = component;
    return component;
}

int HOST_STDCALL get_id(const interface_id* iid, int index, void* reserved) noexcept {
    (void)index;
    (void)reserved;
    return is_iid(iid, effector_iid) ? own_effector_plugin_id : window_plugin_id;
}

int HOST_STDCALL get_exception(void* reserved, void* reserved_2) noexcept {
    (void)reserved;
    (void)reserved_2;
    return exception_answer;
}

const char* HOST_STDCALL get_info(plugin_info* info, host_interface* host, void* reserved) noexcept {
    (void)reserved;
    const char* description = host_is_japanese(host) ? description_japanese : description_english;
    if (info) {
        info->version = component_version;
        info->field_2 = 35094;
        info->field_3 = 1;
        info->field_4 = 0;
        info->field_5 = 5;
        info->field_6 = 236;
        info->name = product_name;
        info->maker = maker_name;
        info->maker_text = maker_text;
        info->description = description;
    }
    return description;
}

bool HOST_STDCALL get_response_to_TOLVEX(const interface_id* iid, int index, void* reserved) noexcept {
    (void)iid;
    (void)index;
    (void)reserved;
    return true;
}

bool HOST_STDCALL is_resident(const interface_id* iid, int index, void* reserved) noexcept
    __attribute__((alias(TOLVEX_RESPONSE_SYMBOL)));

int HOST_STDCALL get_text_encoding(host_interface* host, void* reserved) noexcept {
    (void)reserved;
    return host_is_japanese(host) ? japanese_code_page : 0;
}

int HOST_STDCALL set_current_frame_TOLVEX(int frame, int reserved) noexcept {
    (void)reserved;
    current_frame = frame;
    return frame;
}

bool HOST_STDCALL set_with_effector_TOLVEX(int flag, int reserved) noexcept {
    (void)reserved;
    with_effector = (flag & 0xFF) != 0;
    return with_effector;
}

} // extern "C"
