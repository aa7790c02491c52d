// The reference host application object: version and language, message output and boxes,
// counted host memory, dialogs with kept values, the current scene, the image window, built-in
// modules and the plug-in libraries of <app>/plugins. Kept dialog values live in
// <app>/tolvex-host.settings (format in dialogs.h).
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/interaction.h"
#include "core/plugin_registry.h"
#include "core/rendering_impl.h"
#include "core/scene_impl.h"
#include "sdk/host.h"
#include "sdk/window.h"

namespace reference_host {

inline constexpr int default_host_version = 36500;

// The folder of the running executable (UTF-8, with its final separator); "" when it is unknown.
std::string executable_folder();
inline constexpr const char* settings_file_name = "tolvex-host.settings";

class host_application : public implements<host_interface> {
public:
    // app_folder: the folder of the host executable (with or without a final separator).
    // Reads the kept dialog values; does not scan plug-ins (call load_plugins).
    host_application(std::string app_folder, interaction& io);
    ~host_application() override;
    host_application(const host_application&) = delete;
    host_application& operator=(const host_application&) = delete;

    // The host object lives as long as its owner: references plug-ins take are counted only.
    int32_t AddRef() override { return ++ref_count; }
    int32_t Release() override { return --ref_count; }

    // service_interface
    bool is_japanese_mode() override { return japanese_; }
    int get_version() override { return version_; }
    scene_interface* get_scene_interface() override;
    void message(const char* text) override;
    bool show_message_box(const char* text, bool ask) override;
    dialog_interface* create_dialog(int plugin_id) override;

    // host_interface
    window_services_interface* get_window_services() override { return window_services_; }
    void* get_window_handle() override { return window_handle_; }
    void* allocate_memory(size_t bytes, int reserved) override;
    void* reallocate_memory(void* block, size_t bytes, int reserved) override;
    void free_memory(void* block, int reserved) override;
    int count_plugin_modules() override;
    plugin_module_interface* get_plugin_module(int index) override;

    // ---- host side ----
    const std::string& app_folder() const { return app_folder_; } // with a final separator
    interaction& io() { return io_; }
    void set_version(int version) { version_ = version; }
    void set_japanese_mode(bool japanese) { japanese_ = japanese; }
    void set_window_services(window_services_interface* services) { window_services_ = services; }
    void set_window_handle(void* handle) { window_handle_ = handle; }

    // Plug-ins: scans <app>/plugins (or folder when given). Answers the number of libraries.
    int load_plugins(const std::string& folder = {});
    plugin_registry& plugins() { return *plugins_; }
    // A component from a library, an in-process factory or a built-in module (one reference).
    unknown_interface* create_component(const interface_id& iid, int plugin_id);
    std::string component_name(const interface_id& iid, int plugin_id); // UTF-8, "" if unknown

    // Dialog values kept by the host (persisted in the settings file).
    dialog_store& kept_dialogs() { return dialogs_; }
    bool trace() const;              // options dialog item 0
    void set_trace(bool on);

    // The current scene (null after close_scene). new_scene replaces it.
    scene_impl* scene() { return scene_.get(); }
    scene_impl& new_scene(const std::string& name = "untitled");
    void open_scene(const std::string& path); // throws host_error; the scene stays on failure
    void close_scene();
    // The image window (one for the host).
    image_impl& image_window() { return *image_window_; }

    // Memory accounting.
    size_t outstanding_blocks() const { return blocks_.size(); }
    size_t outstanding_bytes() const;
    size_t allocations() const { return allocation_count_; }
    // The n-th allocation or reallocation from now on (1 = the next) answers null; 0 switches off.
    void fail_allocation(size_t n) { fail_at_ = n ? allocation_count_ + n : 0; }

    // Hooks of the front end; they stay when the scene is replaced.
    // Called when the active shape changes or its attribute streams are made or removed.
    std::function<void()> on_active_shape_changed;
    // Called with the frame number while the host renders that frame (render() of the current
    // frame, step-wise rendering and host_render), before the frame is rendered.
    std::function<void(int frame)> on_render_frame;
    // Called after every update of the image window by a plug-in (update_image_window), with the
    // number of updates so far.
    std::function<void(int updates)> on_image_update;
    // Called when a plug-in makes a frame the scene's current one (set_scene_frame).
    std::function<void(float frame)> on_scene_frame;
    // Called when a movie is finished and in its place, with its file and its frame count.
    std::function<void(const std::string& path, int frames)> on_movie_finished;

    // Progress dialogs created so far, in order.
    std::vector<progress_record>& progress_log() { return progress_log_; }

private:
    bool allocation_fails();

    std::string app_folder_;
    interaction& io_;
    int version_ = default_host_version;
    bool japanese_ = false;
    window_services_interface* window_services_ = nullptr;
    void* window_handle_ = nullptr;
    dialog_store dialogs_;
    std::map<void*, size_t> blocks_;
    size_t allocation_count_ = 0, fail_at_ = 0;
    std::vector<progress_record> progress_log_;
    ref_ptr<image_impl> image_window_;
    ref_ptr<scene_impl> scene_;
    std::unique_ptr<plugin_registry> plugins_;
};

} // namespace reference_host
