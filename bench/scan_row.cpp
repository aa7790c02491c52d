// 4: the plug-in scan, against loading and unloading the same libraries.
#include <cstdio>
#include <vector>

#include "bench_host.h"
#include "measure.h"
#include "plain_files.h"
#include "rows.h"
#include "table.h"
#include "registry/loaded_plugin.h"
#include "tolvex/core/state.h"
#include "registry/pb_id.h"
#include "registry/plugin_scan.h"

namespace bench {

void bench_scan(const fs::path& work, const std::string& scan_library, int reps) {
    const int count = sizes.libraries;
    const std::string libraries = std::to_string(count);
    const fs::path app = work / "scan-app";
    fs::create_directories(app / "plugins");
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_scan_%03d.dll", i);
        fs::path p = app / "plugins" / name;
        fs::copy_file(scan_library, p, fs::copy_options::overwrite_existing);
        paths.push_back(p.string());
    }
    quiet_host q(folder_text(app));
    use_host(q.host);
    tolvex::set_host_folder_override(folder_text(app).c_str());
    uint32_t found = 0;
    auto scan = [&] {
        tolvex::pb_ID ids(&q.host);
        tolvex::pb_Obj bad(&q.host);
        tolvex::plugin_scan(ids, bad, false, true, 0);
        found = ids.count;
    };
    auto load_unload = [&] {
        for (const std::string& p : paths) {
            tolvex::platform::module_handle m = tolvex::platform::load_library(p.c_str());
            if (!m) fail("cannot load " + p);
            tolvex::platform::free_library(m);
        }
    };
    auto scan_without_inventory = [&] {
        tolvex::pb_ID ids(&q.host);
        tolvex::pb_Obj bad(&q.host);
        tolvex::plugin_scan(ids, bad, false, false, 0);
    };
    std::vector<double> t_scan, t_floor, t_bare;
    for (int i = 0; i < reps; ++i) {
        settle();
        auto t = clock_type::now();
        scan();
        t_scan.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        scan_without_inventory();
        t_bare.push_back(seconds_since(t));
        settle();
        t = clock_type::now();
        load_unload();
        t_floor.push_back(seconds_since(t));
    }
    if (found < static_cast<uint32_t>(count)) fail("the scan listed " + std::to_string(found) + " of " + libraries + " libraries");
    // The decorated-name search keeps its defined result: nothing for a missing entry point, the
    // plain export where there is one.
    tolvex::platform::module_handle m = tolvex::platform::load_library(paths[0].c_str());
    if (!m) fail("cannot load " + paths[0]);
    const int lookups = 1000;
    auto t = clock_type::now();
    for (int i = 0; i < lookups; ++i)
        if (tolvex::GET_Extern_Function(m, "is_resident") || tolvex::GET_Extern_Function(m, "get_text_encoding"))
            fail("the search found an entry point the library lacks");
    const double per_lookup = seconds_since(t) / (2.0 * lookups);
    if (!tolvex::GET_Extern_Function(m, "get_id")) fail("the search lost get_id");
    tolvex::platform::free_library(m);
    tolvex::set_host_folder_override(nullptr);
    tolvex::host_app = nullptr;
    const double s = median(t_scan), fl = median(t_floor);
    add_row({"4", "plug-in scan of " + libraries + " libraries, 2 entry points missing each", ms(s),
             "load + unload the " + libraries + " " + ms(fl), fixed(s / fl, 2), "<= 1.50", met(s <= 1.5 * fl), reps});
    notes.push_back("4: one search for a missing entry point (a lookup of the plain name, then one pass over the "
                    "library's export table for \"_name@N\"; the mean of " + std::to_string(2 * lookups) +
                    " searches in one loaded library) costs " + fixed(per_lookup * 1e6, 1) + " us, so " +
                    fixed(per_lookup * 2 * count * 1000.0, 2) + " ms for the scan's " + std::to_string(2 * count) +
                    " searches; the inventory file " + difference(t_scan, t_bare) + "; the scan above the floor: " +
                    difference(t_scan, t_floor) + ", the rest of it the scan's own work per library "
                    "(folder walk, fault guard, entry-point calls, lists).");
}

} // namespace bench
