// tolvex-host: the reference host's command line.
//   tolvex-host run FILE|-     runs a host script (docs/host-scripts.md)
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "core/renderer.h"
#include "core/host_application.h"
#include "front/demo.h"
#include "front/script_runner.h"
#include "front/terminal.h"
#include "tolvex/platform/platform.h"

namespace {

using namespace reference_host;

bool application_folder(std::string& folder) {
    char buffer[4096] = {};
    if (!tolvex::platform::host_app_folder(buffer, static_cast<int>(sizeof buffer))) return false;
    folder = buffer;
    return !folder.empty();
}

// tolvex-host run FILE|-
int run_script(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: tolvex-host run FILE|-\n");
        return status_failed;
    }
    std::string file = argv[0];
    std::string app;
    if (!application_folder(app)) {
        std::fprintf(stderr, "tolvex-host: the application folder cannot be found\n");
        return status_failed;
    }
    std::ifstream stream;
    bool from_stdin = file == "-";
    if (!from_stdin) {
        stream.open(file, std::ios::binary);
        if (!stream) {
            std::fprintf(stderr, "tolvex-host: cannot read %s\n", file.c_str());
            return status_failed;
        }
    }
    int status = status_failed;
    try {
        interaction io;
        // Questions go to the terminal only when the script does not come from it and one is there.
        io.interactive = !from_stdin && stdin_is_terminal();
        // The runner goes before the host: the window, its controls and the window component
        // first, the scene and the plug-in libraries last.
        host_application host(app, io);
        host.load_plugins();
        {
            script_runner runner(host);
            status = runner.run(from_stdin ? std::cin : stream, from_stdin ? std::string("stdin") : file);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvex-host: %s\n", e.what());
        return status_failed;
    }
    std::fflush(stdout);
    return status;
}

struct subcommand {
    const char* name;
    const char* usage;
    int (*main)(int argc, char** argv); // the words after the subcommand's name
};

// Every subcommand of tolvex-host; a new one is one more line here.
const subcommand subcommands[] = {
    {"run", "run FILE|-        run a host script (- reads it from standard input)", run_script},
    {"demo", "demo [--frames N] [--size WxH] [--out DIR]   the controller's main job on the built-in scene", demo_main},
};

void usage(FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const subcommand& s : subcommands) std::fprintf(out, "  tolvex-host %s\n", s.usage);
}

} // namespace

int main(int argc, char** argv) {
    plain_line_ends();
    if (argc < 2) {
        usage(stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(stdout);
        return 0;
    }
    for (const subcommand& s : subcommands)
        if (std::strcmp(argv[1], s.name) == 0) return s.main(argc - 2, argv + 2);
    std::fprintf(stderr, "tolvex-host: unknown command %s\n", argv[1]);
    usage(stderr);
    return 1;
}
