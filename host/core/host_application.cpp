#include "core/host_application.h"

#include <cstdlib>

#include "core/builtin_modules.h"
#include "core/text_codec.h"
#include "tolvex/platform/platform.h"

namespace reference_host {

std::string executable_folder() {
    char buffer[4096] = {};
    if (!tolvex::platform::host_app_folder(buffer, static_cast<int>(sizeof buffer))) return {};
    return plugin_to_utf8(buffer);
}

host_application::host_application(std::string app_folder, interaction& io)
    : app_folder_(std::move(app_folder)), io_(io) {
    if (app_folder_.empty()) app_folder_ = std::string(".") + tolvex::platform::path_separator;
    if (app_folder_.back() != tolvex::platform::path_separator && app_folder_.back() != '/')
        app_folder_ += tolvex::platform::path_separator;
    dialogs_ = dialog_store(app_folder_ + settings_file_name);
    dialogs_.load();
    dialogs_.on_save_error = [this](const std::string& path) {
        io_.print("error: cannot write the settings file " + path + "; kept dialog values last only for this run");
    };
    image_window_ = ref_ptr<image_impl>::retain(new image_impl(this));
    plugins_ = std::make_unique<plugin_registry>(*this);
    new_scene();
}

host_application::~host_application() {
    scene_.reset();
    image_window_.reset();
    plugins_.reset();
    for (auto& [block, size] : blocks_) std::free(block);
}

scene_interface* host_application::get_scene_interface() {
    if (!scene_) return nullptr;
    scene_->AddRef();
    return scene_.get();
}

void host_application::message(const char* text) { io_.message(plugin_to_utf8(text)); }

bool host_application::show_message_box(const char* text, bool ask) {
    std::string utf8 = plugin_to_utf8(text);
    if (!ask) {
        io_.box(utf8);
        return true;
    }
    io_.question(utf8);
    return io_.next_for_question(utf8).kind == answer_kind::yes;
}

dialog_interface* host_application::create_dialog(int plugin_id) {
    auto* d = new dialog_impl(*this, plugin_id);
    d->AddRef();
    return d;
}

bool host_application::allocation_fails() {
    ++allocation_count_;
    if (fail_at_ != 0 && allocation_count_ == fail_at_) {
        fail_at_ = 0;
        return true;
    }
    return false;
}

void* host_application::allocate_memory(size_t bytes, int) {
    if (allocation_fails()) return nullptr;
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) return nullptr;
    blocks_[block] = bytes;
    return block;
}

void* host_application::reallocate_memory(void* block, size_t bytes, int reserved) {
    if (!block) return allocate_memory(bytes, reserved);
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        io_.message("host: reallocate_memory of a block the host did not give");
        return nullptr;
    }
    if (allocation_fails()) return nullptr;
    void* moved = std::realloc(block, bytes ? bytes : 1);
    if (!moved) return nullptr;
    blocks_.erase(it);
    blocks_[moved] = bytes;
    return moved;
}

void host_application::free_memory(void* block, int) {
    if (!block) return;
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        io_.message("host: free_memory of a block the host did not give");
        return;
    }
    blocks_.erase(it);
    std::free(block);
}

size_t host_application::outstanding_bytes() const {
    size_t total = 0;
    for (const auto& [block, size] : blocks_) total += size;
    return total;
}

int host_application::count_plugin_modules() { return count_builtin_modules(); }

plugin_module_interface* host_application::get_plugin_module(int index) { return make_builtin_module(*this, index); }

int host_application::load_plugins(const std::string& folder) {
    return plugins_->scan(utf8_to_plugin(folder.empty() ? app_folder_ + "plugins" : folder));
}

unknown_interface* host_application::create_component(const interface_id& iid, int plugin_id) {
    if (unknown_interface* c = plugins_->create_component(iid, plugin_id)) return c;
    return make_builtin_component(*this, iid, plugin_id);
}

std::string host_application::component_name(const interface_id& iid, int plugin_id) {
    if (const implementation* impl = plugins_->find(iid, plugin_id)) return impl->name;
    return builtin_name(iid, plugin_id);
}

bool host_application::trace() const {
    auto v = dialogs_.find(options_dialog_id, options_trace_item);
    return v && v->value == "1";
}

void host_application::set_trace(bool on) {
    dialogs_.keep(options_dialog_id, options_trace_item, item_value{dialog_item_kind::check_box, on ? "1" : "0"});
}

scene_impl& host_application::new_scene(const std::string& name) {
    scene_ = ref_ptr<scene_impl>::retain(new scene_impl(*this, name));
    return *scene_;
}

void host_application::open_scene(const std::string& path) {
    auto scene = ref_ptr<scene_impl>::retain(new scene_impl(*this, "untitled"));
    scene->open_file(path);
    scene_ = scene;
}

void host_application::close_scene() { scene_.reset(); }

} // namespace reference_host
