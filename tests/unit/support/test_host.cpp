/*
 * Records what the tested code tells the host and backs its memory calls with malloc, keeping each
 * live pointer in a set. Allocation and reallocation both pass through may_allocate, which decides
 * injected failures. Blocks still live are freed with the host.
 */
#include "unit/support/test_host.h"

#include <cstdlib>

namespace test_support {

test_host::~test_host() {
    for (void* b : blocks) std::free(b);
}

scene_interface* test_host::get_scene_interface() {
    if (scene) scene->AddRef();
    return scene;
}

void test_host::message(const char* text) {
    messages.emplace_back(text ? text : "(null)");
    if (!throw_on_message.empty() && messages.back().find(throw_on_message) != std::string::npos) {
        // Cleared before the throw, so the next matching message goes through.
        throw_on_message.clear();
        throw host_error("message output failed");
    }
}

bool test_host::show_message_box(const char* text, bool ask) {
    boxes.push_back({text ? text : "(null)", ask});
    if (!ask) return true;
    if (box_answers.empty()) return true;
    const bool answer = box_answers.front();
    box_answers.pop_front();
    return answer;
}

bool test_host::may_allocate() {
    ++allocation_calls;
    if (allocations_before_failure < 0) return true;
    if (allocations_before_failure == 0) {
        ++failed_allocations;
        return false;
    }
    --allocations_before_failure;
    return true;
}

void* test_host::allocate_memory(size_t bytes, int) {
    if (!may_allocate()) return nullptr;
    // Zero bytes becomes one, since malloc(0) may return null and look like a failure.
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) blocks.insert(p);
    return p;
}

void* test_host::reallocate_memory(void* block, size_t bytes, int reserved) {
    if (!block) return allocate_memory(bytes, reserved);
    if (!may_allocate()) return nullptr;
    void* p = std::realloc(block, bytes ? bytes : 1);
    // When realloc fails the old block is still allocated, so it stays in the set.
    if (p) {
        blocks.erase(block);
        blocks.insert(p);
    }
    return p;
}

void test_host::free_memory(void* block, int) {
    if (!block) return;
    if (blocks.erase(block))
        std::free(block);
    else
        ++foreign_frees;
}

} // namespace test_support
