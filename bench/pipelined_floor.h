// Row 2's floor at its best: the controller's durable protocol for a pass over kept frames as a
// plain program on two threads.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// What the pass reads and writes: frames kept frames (read_stem frame's .txt, .z, .i, .r, of
// pixels pixels) and the effected ones (write_stem: their header, Z, image and real colour as
// read, the camera record and the bitmap as given).
struct pass_files {
    std::string folder; // ends with the separator
    std::string read_stem, write_stem; // "QUENBRIXEL_0", "QUENBRIXEL_Eff0"
    int frames = 0;
    size_t pixels = 0;
    std::vector<char> camera, bitmap;
};

// The calling thread reads frame n's kept files and writes its six effected files as new
// temporaries; a second thread meanwhile flushes frame n - 1's temporaries, renames them over the
// effected files (the header last) and flushes the folder. Frame n is handed over once frame
// n - 1 is in place; the call returns when the last frame is.
void pipelined_durable_pass(const pass_files& files);

} // namespace bench
