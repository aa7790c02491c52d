// "Save each image(TOLVEX)": keeps every frame the host renders with its effector chain.
#pragma once
#include <memory>

#include "core/state.h"
#include "sdk/implements.h"


namespace tolvex {

class result_worker;
struct store_outcome;

class effector_component : public implements<effector_interface> {
public:
    explicit effector_component(host_interface* host);
    ~effector_component() override;

    int get_plugin_id() override { return own_effector_plugin_id; }
    int get_version() override { return component_version; }
    void effector_begin(render_object_interface* render_object, stream_interface* service_object) override;
    bool effector_ask_settings(stream_interface* dialog_object) override;
    void effector_apply() override;
    int effector_finish() override;
    void effector_frame_begin() override;
    bool effector_is_available() override { return true; }
    void effector_frame_ready() override {}

    render_object_interface* render_object = nullptr;
    stream_interface* service_object = nullptr;
    host_interface* host;
    int32_t section = 0;
    int32_t apply_count = 0;
    bool skip_run = false;
    char folder[path_size] = {};
    char kept_path_pattern[path_size] = {};
    char effected_path_pattern[path_size] = {};

private:
    void keep(bool effected);
    // Reports the stores finished so far (wait: all of them, then the worker ends).
    void report_stores(bool wait);
    void report_store(const store_outcome& stored);

    // The files of a rendering's frames are written behind the host, which goes on meanwhile.
    std::unique_ptr<result_worker> worker_;
};

} // namespace tolvex
