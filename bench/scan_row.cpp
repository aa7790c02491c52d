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

namespace {

fs::path scan_app(const fs::path& work) { return work / "scan-app"; }

// The number is padded to three digits: 7 gives bench_scan_007.dll. Copying and loading both take
// the path from here, so they agree on it.
std::string library_path(const fs::path& work, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "bench_scan_%03d.dll", i);
    return (scan_app(work) / "plugins" / name).string();
}

// One repetition's seconds: the scan, the scan without its inventory file, and the floor.
struct scan_times {
    double scan = 0, bare = 0, floor = 0;
    unsigned found = 0;
};

// Measures scan, bare scan and floor in one process, in that order. The host and the folder
// override are set up first because the scans depend on them, and both are undone at the end, as q
// lives only as long as this call.
scan_times scan_repetition(const fs::path& work, int count) {
    const fs::path app = scan_app(work);
    quiet_host q(folder_text(app));
    use_host(q.host);
    tolvex::set_host_folder_override(folder_text(app).c_str());
    scan_times t;
    // The lists are created inside the timed part, so each scan starts from empty ones and their
    // construction and destruction count towards it.
    t.scan = timed([&] {
        tolvex::pb_ID ids(&q.host);
        tolvex::pb_Obj bad(&q.host);
        tolvex::plugin_scan(ids, bad, false, true, 0);
        t.found = ids.count;
    });
    // Differs from the scan above only in the fourth argument, so the gap between the two times is
    // what the inventory file costs.
    t.bare = timed([&] {
        tolvex::pb_ID ids(&q.host);
        tolvex::pb_Obj bad(&q.host);
        tolvex::plugin_scan(ids, bad, false, false, 0);
    });
    // Each library is released before the next is loaded, so the loop holds one at a time.
    t.floor = timed([&] {
        for (int i = 0; i < count; ++i) {
            const std::string p = library_path(work, i);
            tolvex::platform::module_handle m = tolvex::platform::load_library(p.c_str());
            if (!m) fail("cannot load " + p);
            tolvex::platform::free_library(m);
        }
    });
    tolvex::set_host_folder_override(nullptr);
    tolvex::host_app = nullptr;
    return t;
}

#if defined(_WIN32)
// A library built by MinGW with its static C++ runtime (posix threads) keeps one TLS index each
// time it is loaded, and the system has about a thousand: on win32 each repetition runs in a
// process of its own (scan_child), which prints its times.
scan_times scan_in_child(const std::string& self, const fs::path& work, int count) {
    const child_result child = run_child({self, "scan", work.string(), std::to_string(count)});
    scan_times t;
    // The marker is searched for because the child may print other text before it. A missing
    // marker is ruled out before sscanf uses the position, and all four values must parse.
    const size_t at = child.output.find("scan_times ");
    if (child.status != 0 || at == std::string::npos ||
        std::sscanf(child.output.c_str() + at, "scan_times %lf %lf %lf %u", &t.scan, &t.bare, &t.floor, &t.found) != 4)
        fail("a repetition of the scan failed: " + child.output);
    return t;
}
#endif

} // namespace

// The line's words and order must match what scan_in_child parses: scan, bare, floor, found.
int scan_child(const fs::path& work, int count) {
    const scan_times t = scan_repetition(work, count);
    std::printf("scan_times %.9f %.9f %.9f %u\n", t.scan, t.bare, t.floor, t.found);
    return 0;
}

// Fills the plug-in folder with copies of one library, gathers the repetitions' times, then checks
// and times the name search by itself on the first copy.
void bench_scan(const std::string& self, const fs::path& work, const std::string& scan_library, int reps) {
    const int count = sizes.libraries;
    const std::string libraries = std::to_string(count);
    fs::create_directories(scan_app(work) / "plugins");
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(library_path(work, i));
        // Overwriting lets a run reuse the work folder of an earlier one.
        fs::copy_file(scan_library, paths.back(), fs::copy_options::overwrite_existing);
    }
    std::vector<double> t_scan, t_floor, t_bare;
    unsigned found = 0;
    for (int i = 0; i < reps; ++i) {
#if defined(_WIN32)
        const scan_times t = scan_in_child(self, work, count);
#else
        (void)self;
        const scan_times t = scan_repetition(work, count);
#endif
        t_scan.push_back(t.scan);
        t_bare.push_back(t.bare);
        t_floor.push_back(t.floor);
        found = t.found;
    }
    // Looks at the last repetition's count, and only for too few: a longer list passes.
    if (found < static_cast<uint32_t>(count)) fail("the scan listed " + std::to_string(found) + " of " + libraries + " libraries");
    // The decorated-name search keeps its defined result: nothing for a missing entry point, the
    // plain export where there is one.
    tolvex::platform::module_handle m = tolvex::platform::load_library(paths[0].c_str());
    if (!m) fail("cannot load " + paths[0]);
    const int lookups = 1000;
    // Both lookups are meant to miss, and only a miss of the first lets the second run, so each
    // round makes two searches. 1000 rounds in 4 ms are 2000 searches at 2 us.
    auto t = clock_type::now();
    for (int i = 0; i < lookups; ++i)
        if (tolvex::GET_Extern_Function(m, "is_resident") || tolvex::GET_Extern_Function(m, "get_text_encoding"))
            fail("the search found an entry point the library lacks");
    const double per_lookup = seconds_since(t) / (2.0 * lookups);
    // Kept outside the timing: a search that found nothing at all would pass the loop above, so
    // one name that exists must be found too.
    if (!tolvex::GET_Extern_Function(m, "get_id")) fail("the search lost get_id");
    tolvex::platform::free_library(m);
    const double s = median(t_scan), fl = median(t_floor);
    add_row({"4", "plug-in scan of " + libraries + " libraries, 2 entry points missing each", ms(s),
             "load + unload the " + libraries + " " + ms(fl), fixed(s / fl, 2), "<= 1.50", met(s <= 1.5 * fl), reps});
    // per_lookup is in seconds, hence the factors: 2 us with 200 libraries makes 400 searches and
    // 0.80 ms.
    notes.push_back("4: one search for a missing entry point (a lookup of the plain name, then one pass over the "
                    "library's export table for \"_name@N\"; the mean of " + std::to_string(2 * lookups) +
                    " searches in one loaded library) costs " + fixed(per_lookup * 1e6, 1) + " us, so " +
                    fixed(per_lookup * 2 * count * 1000.0, 2) + " ms for the scan's " + std::to_string(2 * count) +
                    " searches; the inventory file " + difference(t_scan, t_bare) + "; the scan above the floor: " +
                    difference(t_scan, t_floor) + ", the rest of it the scan's own work per library "
                    "(folder walk, fault guard, entry-point calls, lists).");
}

} // namespace bench
