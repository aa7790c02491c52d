// A loaded library that is let go when its handle goes, under a fault guard: a library that
// faults while it unloads must not take the host with it.
#pragma once
#include "platform/fault_guard.h"
#include "platform/platform.h"

namespace tolvex::platform {

class library_handle {
public:
    library_handle() = default;
    ~library_handle() {
        if (module_) (void)guarded([module = module_] { free_library(module); });
    }
    library_handle(const library_handle&) = delete;
    library_handle& operator=(const library_handle&) = delete;

    // Loads the library at path into an empty handle; false when it does not load. Safe to call
    // under a guard: a fault inside leaves the handle empty.
    bool load(const char* path) {
        module_ = load_library(path);
        return module_ != nullptr;
    }
    module_handle get() const { return module_; }

private:
    module_handle module_ = nullptr;
};

} // namespace tolvex::platform
