// TOLVEX benchmarks. Every figure is a ratio of two measurements taken side by side in one run
// (alternating, medians of the repetitions, each side run once untimed first), printed with the
// absolute figures and the number of repetitions of its row.
//
//   tolvex_bench WORK-FOLDER [--reps N] [--quick] [--rows 1,2,...] [--disk TEXT]
//                [--record-figures FILE] [--native-figures FILE]   the table (WORK-FOLDER is emptied first)
//   tolvex_bench disk FOLDER                        the folder's file system and mount options
//   tolvex_bench chain WORK-FOLDER REPS [quick]     row 9, in a process of its own
//   tolvex_bench pass-memory WORK-FOLDER FRAMES W H  one process's peak memory during an effector pass
//   tolvex_bench growth WORK-FOLDER FRAMES W H REPS   a pass of the cost table in a process of its own: REPS
//                                                    timed passes for each line on its input
//   tolvex_bench scan WORK-FOLDER LIBRARIES          one repetition of the plug-in scan, its times printed
//   tolvex_bench memory WORK-FOLDER W H             one process's peak memory while keeping a frame
//
// --quick runs every benchmark once on small frames and few libraries: it shows that they all
// still run, its figures mean nothing. --disk names the work folder's disk in the header (under
// Wine, which cannot see it). --record-figures writes the effector passes' time per frame (rows 2,
// 3 and 9) to FILE; --native-figures reads such a file under Wine and sets those passes against it.
//
// The program lives in its own host application folder (bench-app/, whose plugins/ holds
// TOLVEX.dll, DepthFog.dll, Glow.dll, ColourGrade.dll and BenchPass.dll): the controller finds its
// plug-ins and its base work folder from the executable's folder, as it does in a real host.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "disk.h"
#include "measure.h"
#include "pass_figures.h"
#include "rows.h"
#include "table.h"

using namespace bench;

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        if (argc == 4 && std::strcmp(argv[1], "scan") == 0) return scan_child(argv[2], std::atoi(argv[3]));
#if !defined(_WIN32)
        if (argc == 5 && std::strcmp(argv[1], "memory") == 0)
            return memory_child(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        if (argc == 7 && std::strcmp(argv[1], "growth") == 0) {
            char app_folder[4096] = {};
            if (!tolvex::platform::host_app_folder(app_folder, static_cast<int>(sizeof app_folder))) fail("no application folder");
            return growth_child(argv[2], app_folder, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                std::max(1, std::atoi(argv[6])));
        }
        if (argc == 6 && std::strcmp(argv[1], "pass-memory") == 0) {
            char app_folder[4096] = {};
            if (!tolvex::platform::host_app_folder(app_folder, static_cast<int>(sizeof app_folder))) fail("no application folder");
            return pass_memory_child(argv[2], app_folder, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
        }
#endif
        if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "chain") == 0) {
            char app_folder[4096] = {};
            if (!tolvex::platform::host_app_folder(app_folder, static_cast<int>(sizeof app_folder))) fail("no application folder");
            if (argc == 5) sizes = quick_sizes;
            return chain_child(argv[2], app_folder, std::max(1, std::atoi(argv[3])));
        }
        if (argc == 3 && std::strcmp(argv[1], "disk") == 0) {
            std::printf("%s\n", disk_of(argv[2]).c_str());
            return 0;
        }
        if (argc < 2) {
            std::fprintf(stderr, "usage: tolvex_bench WORK-FOLDER [--reps N] [--quick] [--rows 1,2,...] [--disk TEXT]\n"
                                 "                    [--record-figures FILE] [--native-figures FILE]\n"
                                 "       tolvex_bench disk FOLDER\n"
                                 "       tolvex_bench scan WORK-FOLDER LIBRARIES\n"
                                 "       tolvex_bench memory WORK-FOLDER WIDTH HEIGHT\n"
                                 "       tolvex_bench pass-memory WORK-FOLDER FRAMES WIDTH HEIGHT\n"
                                 "       tolvex_bench growth WORK-FOLDER FRAMES WIDTH HEIGHT REPS\n");
            return 2;
        }
        int reps = 5;
        bool quick = false, reps_given = false;
        std::string rows; // the rows to run, "2,6"; every row when empty
        std::string disk, record_figures, native_figures;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
                reps = std::atoi(argv[++i]);
                reps_given = true;
                if (reps < 1 || reps > 100) fail("--reps takes 1 to 100");
            } else if (std::strcmp(argv[i], "--quick") == 0) {
                quick = true;
            } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
                rows = argv[++i];
                if (rows.find_first_not_of("123456789,") != std::string::npos || rows.find_first_of("123456789") == std::string::npos)
                    fail("--rows takes row numbers 1 to 9, separated by commas");
            } else if (std::strcmp(argv[i], "--disk") == 0 && i + 1 < argc) {
                disk = argv[++i];
            } else if (std::strcmp(argv[i], "--record-figures") == 0 && i + 1 < argc) {
                record_figures = argv[++i];
            } else if (std::strcmp(argv[i], "--native-figures") == 0 && i + 1 < argc) {
                native_figures = argv[++i];
            } else {
                fail(std::string("unknown option ") + argv[i]);
            }
        }
        char app_buffer[4096] = {};
        if (!tolvex::platform::host_app_folder(app_buffer, static_cast<int>(sizeof app_buffer))) fail("no application folder");
        if (quick) {
            sizes = quick_sizes;
            if (!reps_given) reps = 1;
        }
        const std::string app = app_buffer;
        const fs::path work = fs::absolute(argv[1]);
        fs::remove_all(work);
        fs::create_directories(work);
        disk_line = disk.empty() ? disk_of(work) : disk;
        if (!native_figures.empty()) read_pass_figures(native_figures);
        const std::string scan_library = app + "bench-plugins" + sep + "BenchScan.dll";
        if (!fs::exists(scan_library)) fail("no " + scan_library);

        if (quick) std::printf("quick run: every benchmark on small sizes; its figures mean nothing\n");
        const std::string self = fs::absolute(argv[0]).string();
        const int window_reps = quick ? reps : std::max(3, reps);
        auto wanted = [&rows](char row) { return rows.empty() || rows.find(row) != std::string::npos; };
        if (wanted('1')) {
            std::printf("1/9 keeping and loading one %s frame ...\n", size_text(sizes.frame_width, sizes.frame_height).c_str());
            bench_keep_and_load(work, reps, true);
            bench_keep_and_load(work, reps, false);
        }
        if (wanted('2') || wanted('3')) {
            std::printf("2/9, 3/9 effectors over kept %s frames through the TOLVEX window ...\n",
                        size_text(sizes.width, sizes.height).c_str());
            bench_window(work, app, window_reps);
        }
        if (wanted('4')) {
            std::printf("4/9 the plug-in scan ...\n");
            bench_scan(self, work, scan_library, reps);
        }
#if defined(_WIN32)
        notes.push_back("5, 7 and 8: peak memory and the cost table are measured natively only.");
        notes.push_back("Under Wine the targets are the effector passes' time per frame against the native build's of the "
                        "same run (at most 2x); the other rows show their floors without targets: Wine's file calls are "
                        "not Windows' (a new name reads the whole folder, each call is a round trip to wineserver), and "
                        "its figures say nothing of Windows' own speed.");
#else
        if (wanted('5')) {
            std::printf("5/9 peak memory ...\n");
            bench_memory(self, work);
        }
#endif
        if (wanted('6')) {
            std::printf("6/9 the host's rendering with the own effector ...\n");
            bench_own_effector(work, app, window_reps);
        }
#if !defined(_WIN32)
        if (wanted('7')) {
            std::printf("7/9 peak memory of the effector pass ...\n");
            bench_pass_memory(self, work);
        }
#endif
        if (wanted('9')) {
            std::printf("9/9 Glow and Colour grade over kept %s frames, through the window and in memory ...\n",
                        size_text(sizes.frame_width, sizes.frame_height).c_str());
            bench_chain(self, work, window_reps, quick);
        }
#if !defined(_WIN32)
        // Last: its gigabytes of effected frames are written and removed after every other row.
        if (wanted('8')) {
            std::printf("8/9 how the effector pass's cost grows ...\n");
            bench_growth(self, work, quick ? reps : 3);
        }
#endif
        if (!record_figures.empty()) write_pass_figures(record_figures);
        print_table();
        std::error_code ec;
        fs::remove_all(work, ec);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvex_bench: %s\n", e.what());
        return 1;
    }
}
