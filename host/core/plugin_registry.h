// The plug-in libraries of the host: every *.dll under <app>/plugins (recursively, at most
// max_scan_depth folders deep, each real folder once so symbolic-link loops end), loaded at start
// and kept loaded until the registry goes. A library that cannot be loaded, answers another
// interface version than 25 or faults in an entry point is reported on the message output and
// skipped.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "sdk/plugin.h"
#include "tolvex/platform/platform.h"

namespace reference_host {

class host_application;

inline constexpr int max_scan_depth = 16;

// One implementation a library (or a factory registered in-process) offers.
struct implementation {
    interface_id iid{};
    int index = 0;
    int plugin_id = 0;
    std::string name;         // UTF-8
    std::string library_path; // empty for an in-process factory
};

// Every identity a library is asked about, with its short name ("effector", "window", ...).
struct known_interface {
    interface_id iid;
    const char* name;
};
const std::vector<known_interface>& known_interfaces();
const char* interface_name(const interface_id& iid); // "?" for an unknown identity

class plugin_registry {
public:
    explicit plugin_registry(host_application& host);
    ~plugin_registry(); // frees every library (components must have been released)
    plugin_registry(const plugin_registry&) = delete;
    plugin_registry& operator=(const plugin_registry&) = delete;

    // Loads every library under folder (normally <app>/plugins). Answers the number loaded.
    int scan(const std::string& folder);
    // Loads one library and lists what it offers; false (with a message) when it is skipped.
    bool load(const std::string& path);

    const std::vector<implementation>& implementations() const { return implementations_; }
    const implementation* find(const interface_id& iid, int plugin_id) const;
    std::vector<std::string> library_paths() const;

    // A new component of that implementation with one reference for the caller; null when no
    // library offers it or create_interface gives none. A fault inside create_interface throws
    // host_error.
    unknown_interface* create_component(const interface_id& iid, int plugin_id);

    // For tests: an in-process implementation; make answers a component with one reference.
    using factory = std::function<unknown_interface*()>;
    void register_factory(const interface_id& iid, int plugin_id, const std::string& name, factory make);

    // A named export of a loaded library, plain or decorated "_name@N" (N 0 ... 64); null if none.
    static void* find_entry(tolvex::platform::module_handle module, const char* name);

private:
    struct library {
        std::string path;
        tolvex::platform::module_handle module = nullptr;
        create_interface_fn create = nullptr;
    };
    struct registered {
        interface_id iid;
        int plugin_id;
        factory make;
    };
    void scan_folder(const std::string& folder, int depth, std::vector<std::string>& seen);

    host_application& host_;
    std::vector<library> libraries_;
    std::vector<implementation> implementations_;
    std::vector<registered> factories_;
};

} // namespace reference_host
