// A result's files written durably by a plain program on more than one thread: row 1's floor for
// as many threads as the controller uses to keep a frame.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct file_bytes {
    std::string path;
    const void* data;
    size_t size;
};

// Each file under a temporary name, flushed and renamed over it; the last (the header) after
// every other is in place, then the folder flushed. The others are spread over threads threads
// (the largest first, each to the thread with the fewest bytes), each thread writing, flushing
// and renaming its own; one thread writes them in their order.
void write_on_threads(const std::vector<file_bytes>& files, const std::string& folder, int threads);

} // namespace bench
