// A small host application object for unit tests: records messages and boxes, counts memory
// (with injectable allocation failure), and answers a settable version, language and scene.
#pragma once
#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "sdk/sdk.h"
#include "unit/support/counted.h"

namespace test_support {

class test_host : public counted<host_interface> {
public:
    struct box {
        std::string text;
        bool ask;
        bool operator==(const box& o) const { return text == o.text && ask == o.ask; }
    };

    test_host() = default;
    ~test_host();
    test_host(const test_host&) = delete;
    test_host& operator=(const test_host&) = delete;

    // Settings.
    bool japanese = false;
    int version = 40000;
    scene_interface* scene = nullptr; // handed out with a reference of its own; not owned
    window_services_interface* window_services = nullptr;
    void* window_handle = nullptr;
    std::deque<bool> box_answers; // answers for ask boxes, in order; true when empty
    // A message containing this text (when not empty) is recorded and then throws host_error, once.
    std::string throw_on_message;
    // Allocation failure: the next `allocations_before_failure` allocations (and reallocations)
    // succeed, every later one fails; -1 never fails.
    long allocations_before_failure = -1;

    // Records.
    std::vector<std::string> messages;
    std::vector<box> boxes;
    size_t live_blocks() const { return blocks.size(); }
    long allocation_calls = 0;
    long failed_allocations = 0;
    long foreign_frees = 0; // free_memory of a block this host never gave out
    void clear_records() {
        messages.clear();
        boxes.clear();
    }

    bool is_japanese_mode() override { return japanese; }
    int get_version() override { return version; }
    scene_interface* get_scene_interface() override;
    void message(const char* text) override;
    bool show_message_box(const char* text, bool ask) override;
    dialog_interface* create_dialog(int) override { return nullptr; }
    window_services_interface* get_window_services() override { return window_services; }
    void* get_window_handle() override { return window_handle; }
    void* allocate_memory(size_t bytes, int reserved) override;
    void* reallocate_memory(void* block, size_t bytes, int reserved) override;
    void free_memory(void* block, int reserved) override;
    int count_plugin_modules() override { return 0; }
    plugin_module_interface* get_plugin_module(int) override { return nullptr; }

private:
    bool may_allocate();
    std::set<void*> blocks;
};

} // namespace test_support
