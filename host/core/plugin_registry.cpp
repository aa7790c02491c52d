/*
 * Finds plug-in libraries in a folder tree, asks each what it implements and creates components on
 * request. scan walks the tree through scan_folder, which passes each library to load; load enters
 * it in libraries_ at once but sets its create pointer and publishes its implementations only
 * after the questions have been answered without a fault. A null create pointer therefore marks a
 * library that is in memory but skipped. create_component goes from an implementation to its
 * library by comparing paths, and in-process factories share the implementations_ list with an
 * empty path.
 */
#include "core/plugin_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/host_application.h"
#include "core/text_codec.h"
#include "tolvex/platform/fault_guard.h"

namespace reference_host {

namespace fs = std::filesystem;
using namespace tolvex::platform;

// The order counts: load asks a library about the identities in this order, and its
// implementations are listed in the same order.
const std::vector<known_interface>& known_interfaces() {
    static const std::vector<known_interface> list = {
        {attribute_iid, "attribute"},
        {creator_iid, "creator"},
        {effector_iid, "effector"},
        {exporter_iid, "exporter"},
        {importer_iid, "importer"},
        {modifier_iid, "modifier"},
        {renderer_iid, "renderer"},
        {plugin_iid, "plugin"},
        {misc_iid, "misc"},
        {anonymous_iid, "anonymous"},
        {image_box_iid, "image_box"},
        {figure_iid, "figure"},
        {browser_iid, "browser"},
        {rendering_image_iid, "rendering_image"},
        {window_iid, "window"},
        {unknown_iid, "unknown"},
        {image_exporter_iid, "image_exporter"},
        {shader_iid, "shader"},
        {image_importer_iid, "image_importer"},
        {part_iid, "part"},
    };
    return list;
}

const char* interface_name(const interface_id& iid) {
    for (const known_interface& k : known_interfaces())
        if (k.iid == iid) return k.name;
    return "?";
}

plugin_registry::plugin_registry(host_application& host) : host_(host) {}

plugin_registry::~plugin_registry() {
    // Libraries go in the reverse of their load order, so a later one that relies on an earlier
    // one is unloaded first.
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it)
        if (it->module) free_library(it->module);
}

void* plugin_registry::find_entry(module_handle module, const char* name) {
    if (!module || !name) return nullptr;
    if (void* p = find_export(module, name)) return p;
    char decorated[128];
    // 32-bit stdcall exports carry the byte size of their arguments after the @, so an export
    // get_id with three 4-byte arguments is found as _get_id@12. The size is not known here, hence
    // the trial of each number.
    for (int n = 0; n <= 64; ++n) {
        std::snprintf(decorated, sizeof decorated, "_%s@%d", name, n);
        if (void* p = find_export(module, decorated)) return p;
    }
    return nullptr;
}

int plugin_registry::scan(const std::string& folder) {
    std::vector<std::string> seen;
    size_t before = libraries_.size();
    std::error_code ec;
    if (!fs::is_directory(fs::path(folder), ec)) return 0;
    scan_folder(folder, 0, seen);
    size_t loaded = 0;
    // Only entries added by this call are counted, and of those only the usable ones: three new
    // libraries of which one lacks has_interface give 2.
    for (size_t i = before; i < libraries_.size(); ++i)
        if (libraries_[i].create) ++loaded;
    return static_cast<int>(loaded);
}

namespace {
bool is_dll_name(const std::string& name) {
    // A shorter name would make the subtraction below wrap round and substr throw.
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".dll";
}
} // namespace

// The folder given to scan has depth 0, so with max_scan_depth at 16 the deepest folders read are
// those at depth 15; deeper ones are passed over without a message.
void plugin_registry::scan_folder(const std::string& folder, int depth, std::vector<std::string>& seen) {
    std::error_code ec;
    fs::path canonical = fs::canonical(fs::path(folder), ec);
    if (ec) return;
    std::string key = canonical.string();
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return; // a link back into a scanned folder
    seen.push_back(key);

    std::vector<std::pair<std::string, bool>> entries;
    // The error_code forms keep an unreadable folder from throwing: the loop ends and the entries
    // gathered so far are still used.
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        bool is_folder = it->is_directory(e2);
        bool is_file = !is_folder && it->is_regular_file(e2);
        std::string name = it->path().filename().string();
        if (is_folder || (is_file && is_dll_name(name))) entries.push_back({name, is_folder});
    }
    // A directory iterator promises no order. Sorting by name makes the load order, and with it
    // the order of implementations_, the same from run to run.
    std::sort(entries.begin(), entries.end());
    std::string base = folder;
    if (!base.empty() && base.back() != path_separator && base.back() != '/') base += path_separator;
    for (auto& [name, is_folder] : entries) {
        if (is_folder) {
            if (depth + 1 < max_scan_depth) scan_folder(base + name, depth + 1, seen);
        } else {
            load(base + name);
        }
    }
}

bool plugin_registry::load(const std::string& path) {
    // Loading a path again repeats the earlier result without a message. The paths are compared as
    // text, so another spelling of the same file counts as another library; one that failed to
    // load was not entered and is tried again.
    for (const library& l : libraries_)
        if (l.path == path) return l.create != nullptr;
    std::string shown = plugin_to_utf8(path.c_str());
    module_handle module = nullptr;
    fault_report load_report;
    if (!guarded([&] { module = load_library(path.c_str()); }, &load_report)) {
        host_.io().message("host: the plug-in " + shown + " faulted while loading (" +
                           fault_kind_name(load_report.kind) + "); skipped");
        return false;
    }
    if (!module) {
        host_.io().message("host: cannot load the plug-in library " + shown + ": " + load_library_error() + "; skipped");
        return false;
    }
    // The library stays loaded even when it is skipped: it may have started threads or kept state.
    libraries_.push_back(library{path, module, nullptr});

    auto version_fn = reinterpret_cast<get_interface_version_fn>(find_entry(module, "get_interface_version"));
    auto has_fn = reinterpret_cast<has_interface_fn>(find_entry(module, "has_interface"));
    auto create_fn = reinterpret_cast<create_interface_fn>(find_entry(module, "create_interface"));
    auto id_fn = reinterpret_cast<get_id_fn>(find_entry(module, "get_id"));
    auto name_fn = reinterpret_cast<get_name_fn>(find_entry(module, "get_name"));
    // get_id and get_name are optional: without them an implementation keeps plug-in id 0 or an
    // empty name.
    if (!version_fn || !has_fn || !create_fn) {
        host_.io().message("host: " + shown + " is not a plug-in library (" +
                           (!version_fn ? "get_interface_version" : !has_fn ? "has_interface" : "create_interface") +
                           " missing); skipped");
        return false;
    }

    // Each call into the plug-in runs under a guard of its own: nothing of ours lies between the
    // guard and the plug-in's code when it faults.
    fault_report report;
    const char* entry = "get_interface_version";
    int version = 0;
    std::vector<implementation> found;
    host_interface* host = &host_;
    bool ok = guarded([&] { version = version_fn(nullptr); }, &report);
    // A library with another interface version is asked nothing more, since its other entry points
    // may expect different arguments.
    if (ok && version == host_interface_version) {
        for (const known_interface& k : known_interfaces()) {
            const interface_id* iid = &k.iid;
            entry = "has_interface";
            int count = 0;
            // ok and entry outlive the loops: on a fault both loops stop, and entry still names
            // the call that failed for the message below.
            if (!(ok = guarded([&] { count = has_fn(iid, host); }, &report))) break;
            // A count outside 0 to 1000 is taken as none, which keeps a senseless answer from
            // driving the loop below.
            if (count < 0 || count > 1000) count = 0;
            for (int j = 0; j < count && ok; ++j) {
                implementation impl;
                impl.iid = k.iid;
                impl.index = j;
                entry = "get_id";
                int plugin_id = 0;
                if (id_fn && !(ok = guarded([&] { plugin_id = id_fn(iid, j, nullptr); }, &report))) break;
                impl.plugin_id = plugin_id;
                entry = "get_name";
                const char* name = nullptr;
                if (name_fn && !(ok = guarded([&] { name = name_fn(iid, j, host, nullptr); }, &report))) break;
                // At most 1024 bytes of the name are taken, so a name without a closing zero
                // cannot make this read run on.
                if (name) impl.name = plugin_to_utf8(std::string(name, strnlen(name, 1024)).c_str());
                impl.library_path = path;
                found.push_back(std::move(impl));
            }
            if (!ok) break;
        }
    }
    // What was found before the fault is dropped with the local list, so a library is offered
    // whole or not at all.
    if (!ok) {
        host_.io().message("host: the plug-in " + shown + " faulted in " + entry + " (" + fault_kind_name(report.kind) +
                           (report.what[0] ? std::string(": ") + report.what : std::string()) + "); skipped");
        return false;
    }
    if (version != host_interface_version) {
        host_.io().message("host: the plug-in " + shown + " has interface version " + std::to_string(version) +
                           ", not " + std::to_string(host_interface_version) + "; skipped");
        return false;
    }
    libraries_.back().create = create_fn;
    for (auto& impl : found) implementations_.push_back(std::move(impl));
    return true;
}

// The first match wins. The pointer leads into implementations_, so a later load or
// register_factory can make it invalid.
const implementation* plugin_registry::find(const interface_id& iid, int plugin_id) const {
    for (const implementation& impl : implementations_)
        if (impl.iid == iid && impl.plugin_id == plugin_id) return &impl;
    return nullptr;
}

std::vector<std::string> plugin_registry::library_paths() const {
    std::vector<std::string> out;
    for (const library& l : libraries_)
        if (l.create) out.push_back(l.path);
    return out;
}

void plugin_registry::register_factory(const interface_id& iid, int plugin_id, const std::string& name, factory make) {
    factories_.push_back(registered{iid, plugin_id, std::move(make)});
    implementations_.push_back(implementation{iid, 0, plugin_id, name, {}});
}

unknown_interface* plugin_registry::create_component(const interface_id& iid, int plugin_id) {
    // Factories are looked at first, so one registered under the same identity and id stands in
    // for a library's implementation.
    for (const registered& r : factories_)
        if (r.iid == iid && r.plugin_id == plugin_id) return r.make();
    const implementation* impl = nullptr;
    // Entries with an empty path belong to factories and have no library to create from.
    for (const implementation& i : implementations_)
        if (i.iid == iid && i.plugin_id == plugin_id && !i.library_path.empty()) {
            impl = &i;
            break;
        }
    if (!impl) return nullptr;
    create_interface_fn create = nullptr;
    for (const library& l : libraries_)
        if (l.path == impl->library_path) create = l.create;
    if (!create) return nullptr;
    unknown_interface* out = nullptr;
    unknown_interface* made = nullptr;
    interface_id id = iid;
    int index = impl->index;
    host_interface* host = &host_;
    std::string where = plugin_to_utf8(impl->library_path.c_str());
    fault_report report;
    if (!guarded([&] { made = create(&id, index, &out, host, nullptr); }, &report)) {
        // What the plug-in stored before the fault is given back.
        if (unknown_interface* stored = out) (void)guarded([stored] { stored->Release(); });
        throw host_error("the plug-in " + where + " faulted in create_interface (" + fault_kind_name(report.kind) +
                         (report.what[0] ? std::string(": ") + report.what : std::string()) + ")");
    }
    // A plug-in may hand over its component through the out parameter or as the return value; if
    // it does both, the out parameter counts.
    return out ? out : made;
}

} // namespace reference_host
