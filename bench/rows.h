// The table's rows, each family in a file of its own; each adds its rows and notes to the table.
#pragma once
#include <string>

#include "measure.h"

namespace bench {

// 1: keeping and loading one frame (synced false: the controller and the floor without flushes).
void bench_keep_and_load(const fs::path& work, int reps, bool synced);
// 2 and 3: effectors over kept frames through the window.
void bench_window(const fs::path& work, const std::string& app, int reps);
// 4: the plug-in scan (on win32 each repetition in a process of its own, self in the mode "scan").
void bench_scan(const std::string& self, const fs::path& work, const std::string& scan_library, int reps);
int scan_child(const fs::path& work, int count);
// 6: keeping behind the host's rendering.
void bench_own_effector(const fs::path& work, const std::string& app, int reps);
// 9: real effectors through the window against the same chain on frames in memory, in a process
// of its own (self in the mode chain).
void bench_chain(const std::string& self, const fs::path& work, int reps, bool quick);
int chain_child(const fs::path& work, const std::string& app, int reps);

#if !defined(_WIN32)
// 5 and 7: peak memory, each measured in a process of its own (self, in the mode named).
void bench_memory(const std::string& self, const fs::path& work);
void bench_pass_memory(const std::string& self, const fs::path& work);
int memory_child(const fs::path& work, int w, int h);
int pass_memory_child(const fs::path& work, const std::string& app, int frames, int w, int h);
// 8: how the pass's cost grows, each pass in a process of its own.
void bench_growth(const std::string& self, const fs::path& work, int reps);
int growth_child(const fs::path& work, const std::string& app, int frames, int w, int h, int reps);
#endif

} // namespace bench
