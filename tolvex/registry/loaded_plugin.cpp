// Loading another plug-in's library, creating its interface and driving it as an effector or an
// attribute plug-in.
#include "registry/loaded_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/call_fault.h"
#include "platform/fault_guard.h"
#include "core/texts.h"

namespace tolvex {

namespace {

// "N" is the decimal text of a number 0..max_bytes exactly as "%d" writes it.
bool decoration_number(const char* text, int max_bytes, int& number) {
    if (!text[0] || (text[0] == '0' && text[1])) return false;
    long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > max_bytes) return false;
    }
    number = static_cast<int>(value);
    return true;
}

effector_interface* as_effector(const loaded_record* r) {
    return r->iid == effector_iid ? static_cast<effector_interface*>(r->interface) : nullptr;
}

bool is_effector(const loaded_record* r) { return r->iid == effector_iid; }

// The calls into a plug-in's objects run under the guard with nothing of ours between the guard and
// the plug-in's code; a fault comes out as host_error, so the references held here are released.
void ask_settings(const char* name, effector_interface* e, stream_interface* stream) {
    platform::call_foreign_as(name, "effector_ask_settings", [&] { e->effector_ask_settings(stream); });
}

void begin(const char* name, effector_interface* e, render_object_interface* image, stream_interface* stream) {
    platform::call_foreign_as(name, "effector_begin", [&] { e->effector_begin(image, stream); });
}

} // namespace

void* GET_Extern_Function(platform::module_handle module, const char* name, int max_bytes) {
    if (!module || !name || !name[0]) return nullptr;
    if (void* plain = platform::find_export(module, name)) return plain;
    // "_name@N" for the smallest N: read the export table once instead of trying every N.
    const std::string prefix = std::string("_") + name + "@";
    int best = -1;
    const bool listed = platform::for_each_export_name(module, [&](const char* exported) {
        int n;
        if (std::strncmp(exported, prefix.c_str(), prefix.size()) == 0 &&
            decoration_number(exported + prefix.size(), max_bytes, n) && (best < 0 || n < best))
            best = n;
    });
    if (listed) {
        if (best < 0) return nullptr;
        return platform::find_export(module, (prefix + std::to_string(best)).c_str());
    }
    char decorated[400];
    for (int n = 0; n <= max_bytes; ++n) {
        std::snprintf(decorated, sizeof decorated, "_%s@%d", name, n);
        if (void* f = platform::find_export(module, decorated)) return f;
    }
    return nullptr;
}

pb_Loaded_PLUGIN::pb_Loaded_PLUGIN(host_interface* host_app) : pb_Obj(host_app, sizeof(loaded_record)) {}

pb_Loaded_PLUGIN::~pb_Loaded_PLUGIN() {
    for (uint32_t i = 0; i < count; ++i) {
        loaded_record* r = record_at(i);
        // A plug-in that faults while it is let go must not take the host with it.
        if (r->settings_stream) (void)platform::guarded([r] { r->settings_stream->Release(); });
        r->settings_stream = nullptr;
        if (r->interface) (void)platform::guarded([r] { r->interface->Release(); });
        r->interface = nullptr;
        if (r->library_module) (void)platform::guarded([r] { platform::free_library(r->library_module); });
        r->library_module = nullptr;
        if (r->framework_module) (void)platform::guarded([r] { platform::free_library(r->framework_module); });
        r->framework_module = nullptr;
        r->module = nullptr;
        r->loaded = 0;
    }
}

void pb_Loaded_PLUGIN::append(const interface_id& iid, int32_t plugin_id, int32_t index, const pb_ID& list) {
    if (!buffer) return;
    loaded_record* r = record_at(count);
    std::memset(r, 0, sizeof *r);
    r->iid = iid;
    r->plugin_id = plugin_id;
    r->index = index;
    ref_ptr<scene_interface> scene(host_app ? host_app->get_scene_interface() : nullptr);
    if (!scene) {
        if (host_app) host_app->message("error get_scene_interface at pb_Loaded_PLUGIN::append");
        std::memset(r, 0, sizeof *r);
        return;
    }
    r->found = 0;
    for (uint32_t k = 0; k < list.get_count(); ++k) {
        const id_record* id = list.record_at(k);
        if (id->iid == iid && id->plugin_id == plugin_id && (index == -1 || id->index == index)) {
            r->file_data = id->file_data;
            copy_text(r->name, id->name);
            copy_text(r->file_path, id->file_path);
            r->resident = id->resident;
            r->found = 1;
            break;
        }
    }
    if (!r->found) host_app->message("相当するプラグインがない");
    commit_entry();
}

bool pb_Loaded_PLUGIN::load(uint32_t i) {
    loaded_record* r = record_at(i);
    if (!r->found) return false;
    if (r->loaded) return true;
    if (!r->module) {
        platform::module_handle module = nullptr;
        if (!platform::guarded([&] { module = platform::load_library(r->file_path); })) module = nullptr;
        // There is no second loader on these platforms: framework_module stays empty.
        r->library_module = module;
        r->module = module;
    }
    if (!r->module) return false;
    auto create = reinterpret_cast<create_interface_fn>(GET_Extern_Function(r->module, "create_interface"));
    if (!create) {
        host_app->message("fail to GET_Extern_Function create_interface function point)");
        return false;
    }
    if (!r->interface) {
        unknown_interface* made = nullptr;
        const interface_id* iid = &r->iid;
        const int32_t index = r->index;
        host_interface* host = host_app;
        if (!platform::guarded([&] { create(iid, index, &made, host, nullptr); })) {
            // What a faulting create_interface stored before the fault is given back.
            if (made) (void)platform::guarded([made] { made->Release(); });
            return false;
        }
        r->interface = made;
    }
    if (!r->interface) {
        host_app->message("fail to create_interface)");
        return false;
    }
    r->loaded = 1;
    return true;
}

void* pb_Loaded_PLUGIN::get_function(uint32_t i, const char* name) {
    if (!record_at(i)->found || !load(i)) return nullptr;
    return GET_Extern_Function(record_at(i)->module, name, 999);
}

void pb_Loaded_PLUGIN::effector_ask(uint32_t i) {
    if (record_at(i)->iid != effector_iid || !load(i)) return;
    loaded_record* r = record_at(i);
    ref_ptr<scene_interface> scene(host_app->get_scene_interface());
    if (!scene) return;
    effector_interface* effector = as_effector(r);
    if (!effector) {
        host_app->message("fail to conv to effector_interface at effector_ask");
        return;
    }
    int plugin_id = 0;
    platform::call_foreign_as(r->name, "get_plugin_id", [&] { plugin_id = effector->get_plugin_id(); });
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) {
        host_app->message("fail to get_rendering_interface at effector_ask");
        return;
    }
    if (ref_ptr<stream_interface> stream(rendering->get_effector_stream(plugin_id)); stream) {
        ask_settings(r->name, effector, stream.get());
        return;
    }
    ref_ptr<effector_stream_store_interface> store(scene->get_effector_stream_store());
    if (store) {
        if (ref_ptr<stream_interface> stream(store->find_effector_stream(plugin_id)); stream) {
            ask_settings(r->name, effector, stream.get());
            return;
        }
    }
    const std::string question =
        format_text(tr(japanese_texts(), "Dont select '%s' at effector menu in redering option! May I create effector setting by TOLVEX?",
                       "レンダリングオプションのエフェクタメニューで「%s」が選択されていません。TOLVEX独自でエフェクタ設定しますか？"),
                    r->name);
    if (!host_app->show_message_box(question.c_str(), true)) return;
    if (!store) return;
    ref_ptr<stream_interface> created(store->create_effector_stream(plugin_id, plugin_id, plugin_id));
    if (created) ask_settings(r->name, effector, created.get());
}

void pb_Loaded_PLUGIN::attribute_ask_shape(uint32_t i) {
    if (record_at(i)->iid != attribute_iid || !load(i)) return;
    loaded_record* r = record_at(i);
    ref_ptr<scene_interface> scene(host_app->get_scene_interface());
    if (!scene) return;
    shape_interface* shape = scene->get_active_shape(); // borrowed
    if (auto* attribute = static_cast<attribute_interface*>(r->interface))
        platform::call_foreign_as(r->name, "ask_shape", [&] { attribute->ask_shape(shape); });
    else
        host_app->message("fail to conv to attribute_interface at attribute_ask_shape");
}

void pb_Loaded_PLUGIN::begin_effect(uint32_t i, render_object_interface* image, stream_interface* stream) {
    if (!is_effector(record_at(i)) || !load(i)) return;
    if (effector_interface* e = as_effector(record_at(i))) begin(record_at(i)->name, e, image, stream);
}

void pb_Loaded_PLUGIN::begin_effect_with_settings(uint32_t i, render_object_interface* image) {
    if (!is_effector(record_at(i)) || !load(i)) return;
    loaded_record* r = record_at(i);
    effector_interface* e = as_effector(r);
    if (!e) return;
    ref_ptr<scene_interface> scene(host_app->get_scene_interface());
    if (!scene) return;
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) return;
    ref_ptr<stream_interface> stream(rendering->get_effector_stream(r->plugin_id));
    if (stream) begin(r->name, e, image, stream.get());
}

namespace {
// The settings stream of an effector: the rendering options' one, else (when asked) the scene's.
ref_ptr<stream_interface> effector_settings(scene_interface* scene, int plugin_id, bool also_scene_store) {
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) return {};
    ref_ptr<stream_interface> stream(rendering->get_effector_stream(plugin_id));
    if (stream || !also_scene_store) return stream;
    ref_ptr<effector_stream_store_interface> store(scene->get_effector_stream_store());
    if (!store) return {};
    return ref_ptr<stream_interface>(store->find_effector_stream(plugin_id));
}
} // namespace

ref_ptr<stream_interface> effector_settings_stream(scene_interface* scene, int plugin_id) {
    return effector_settings(scene, plugin_id, true);
}

static bool prepare_with(pb_Loaded_PLUGIN& list, host_interface* host, uint32_t i, bool also_scene_store) {
    if (!is_effector(list.record_at(i)) || !list.load(i)) return false;
    loaded_record* r = list.record_at(i);
    effector_interface* e = as_effector(r);
    if (!e) return false;
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene) return false;
    ref_ptr<stream_interface> stream = effector_settings(scene.get(), r->plugin_id, also_scene_store);
    if (!stream) return false;
    // Kept with a reference of its own until the list is destroyed; a second call replaces it.
    stream_interface* previous = r->settings_stream;
    r->settings_stream = stream.release_ownership();
    if (previous) previous->Release();
    begin(r->name, e, nullptr, r->settings_stream);
    return true;
}

bool pb_Loaded_PLUGIN::prepare_effect(uint32_t i) { return prepare_with(*this, host_app, i, false); }

bool pb_Loaded_PLUGIN::prepare_effect_any(uint32_t i) { return prepare_with(*this, host_app, i, true); }

void pb_Loaded_PLUGIN::frame_begin(uint32_t i) {
    if (!is_effector(record_at(i)) || !load(i)) return;
    if (effector_interface* e = as_effector(record_at(i)))
        platform::call_foreign_as(record_at(i)->name, "effector_frame_begin", [e] { e->effector_frame_begin(); });
}

void pb_Loaded_PLUGIN::frame_ready(uint32_t i) {
    if (!is_effector(record_at(i)) || !load(i)) return;
    if (effector_interface* e = as_effector(record_at(i)))
        platform::call_foreign_as(record_at(i)->name, "effector_frame_ready", [e] { e->effector_frame_ready(); });
}

void pb_Loaded_PLUGIN::apply_effect(uint32_t i) {
    if (!is_effector(record_at(i)) || !load(i)) return;
    if (effector_interface* e = as_effector(record_at(i)))
        platform::call_foreign_as(record_at(i)->name, "effector_apply", [e] { e->effector_apply(); });
}

int pb_Loaded_PLUGIN::finish_effect(uint32_t i) {
    if (!is_effector(record_at(i)) || !load(i)) return 0;
    int value = 0;
    if (effector_interface* e = as_effector(record_at(i)))
        platform::call_foreign_as(record_at(i)->name, "effector_finish", [&] { value = e->effector_finish(); });
    return value;
}

} // namespace tolvex
