/*
 * Splits all files but the last into one share per lane, writes lane 0 on the calling thread and
 * the others on helpers, then finishes with the last file alone.
 */
#include "threaded_files.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "measure.h"
#include "plain_files.h"

namespace bench {

void write_on_threads(const std::vector<file_bytes>& files, const std::string& folder, int threads) {
    if (files.empty()) return;
    const size_t lanes = static_cast<size_t>(std::max(1, threads));
    std::vector<std::vector<const file_bytes*>> share(lanes);
    std::vector<size_t> load(lanes, 0);
    std::vector<const file_bytes*> order;
    for (size_t i = 0; i + 1 < files.size(); ++i) order.push_back(&files[i]);
    if (lanes > 1)
        std::stable_sort(order.begin(), order.end(), [](const file_bytes* a, const file_bytes* b) { return a->size > b->size; });
    for (const file_bytes* f : order) {
        // A tie goes to the lowest lane: sizes 8, 5, 4, 3 on two lanes give 8+3 and 5+4.
        const size_t lane = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        share[lane].push_back(f);
        load[lane] += f->size;
    }
    // write_bytes flushes and renames each file (durable is on for this floor)
    auto write_share = [](const std::vector<const file_bytes*>& mine) {
        for (const file_bytes* f : mine) write_bytes(f->path, f->data, f->size);
    };
    // One slot per lane, so no lock is needed; an exception leaving a helper's function would end
    // the program.
    std::vector<std::exception_ptr> failures(lanes);
    {
        // Leaving this block joins the helpers, so failures is complete when read below.
        std::vector<std::jthread> helpers;
        for (size_t lane = 1; lane < lanes; ++lane)
            helpers.emplace_back([&, lane] {
                try {
                    write_share(share[lane]);
                } catch (...) {
                    failures[lane] = std::current_exception();
                }
            });
        try {
            write_share(share[0]);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    // The lowest failed lane's exception is thrown before the last file is touched; the other
    // failures are dropped.
    for (const std::exception_ptr& e : failures)
        if (e) std::rethrow_exception(e);
    write_bytes(files.back().path, files.back().data, files.back().size);
    sync_folder(folder);
}

} // namespace bench
