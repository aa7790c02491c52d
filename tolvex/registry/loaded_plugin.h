// Loading another plug-in's library, creating its interface and driving it.
#pragma once
#include "platform/platform.h"
#include "registry/pb_id.h"
#include "sdk/sdk.h"

namespace tolvex {

struct loaded_record {
    interface_id iid;
    int32_t plugin_id;
    int32_t index;
    uint8_t resident;
    char name[259];
    int32_t file_data;
    char file_path[300];
    uint8_t found;
    uint8_t loaded;
    unknown_interface* interface;
    stream_interface* settings_stream;
    platform::module_handle library_module;
    platform::module_handle framework_module;
    platform::module_handle module;
};

// The settings stream prepare_effect_any gives an effector: the rendering options' one for the
// plug-in id, else the scene's; one reference or empty.
ref_ptr<stream_interface> effector_settings_stream(scene_interface* scene, int plugin_id);

// Looks up an export by name, then under "_name@N" for N = 0 .. max_bytes; null when none.
void* GET_Extern_Function(platform::module_handle module, const char* name, int max_bytes = 9999);

class pb_Loaded_PLUGIN : public pb_Obj {
public:
    explicit pb_Loaded_PLUGIN(host_interface* host_app);
    ~pb_Loaded_PLUGIN();

    virtual void append(const interface_id& iid, int32_t plugin_id, int32_t index, const pb_ID& list);
    virtual void begin_effect(uint32_t i, render_object_interface* image, stream_interface* stream);
    virtual void begin_effect_with_settings(uint32_t i, render_object_interface* image);
    virtual bool prepare_effect(uint32_t i);

    loaded_record* record_at(uint32_t i) const { return static_cast<loaded_record*>(entry_at(i)); }
    bool load(uint32_t i);
    void* get_function(uint32_t i, const char* name);
    void effector_ask(uint32_t i);
    void attribute_ask_shape(uint32_t i);
    bool prepare_effect_any(uint32_t i);
    void frame_begin(uint32_t i);
    void frame_ready(uint32_t i);
    void apply_effect(uint32_t i);
    int finish_effect(uint32_t i);
};

} // namespace tolvex
