// tolvex-host: the reference host's command line (`tolvex-host help` lists it).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/renderer.h"
#include "core/host_application.h"
#include "core/text_codec.h"
#include "front/demo.h"
#include "front/script_runner.h"
#include "front/terminal.h"

namespace {

using namespace reference_host;

// tolvex-host run FILE|-
int run_script(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: tolvex-host run FILE|-\n");
        return status_usage;
    }
    std::string file = argv[0];
    const std::string app = executable_folder();
    if (app.empty()) {
        std::fprintf(stderr, "tolvex-host: the application folder cannot be found\n");
        return status_failed;
    }
    std::ifstream stream;
    bool from_stdin = file == "-";
    if (!from_stdin) {
        std::error_code ec;
        if (std::filesystem::is_directory(host_path(file), ec)) {
            std::fprintf(stderr, "tolvex-host: %s is a folder, not a script\n", file.c_str());
            return status_failed;
        }
        stream.open(host_path(file), std::ios::binary);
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

int print_help(int, char**);

struct subcommand {
    const char* name;
    std::string (*usage)(const std::string& indent); // the command line and its options
    int (*main)(int argc, char** argv);              // the words after the subcommand's name
};

std::string run_usage(const std::string& indent) {
    return indent + "tolvex-host run FILE|-\n" + indent +
           "    runs a host script (docs/host-scripts.md); - reads it from standard input\n";
}

std::string help_usage(const std::string& indent) {
    return indent + "tolvex-host help | --help | -h\n" + indent + "    this text\n";
}

std::string version_usage(const std::string& indent) {
    return indent + "tolvex-host version | --version\n" + indent + "    the version and the target it was built for\n";
}

int print_version(int, char**) {
    std::printf("tolvex-host %s (%s; answers get_version with %d)\n", TOLVEX_VERSION, TOLVEX_TARGET,
                default_host_version);
    return 0;
}

// Every subcommand of tolvex-host; a new one is one more line here.
const subcommand subcommands[] = {
    {"run", run_usage, run_script},
    {"demo", demo_usage, demo_main},
    {"help", help_usage, print_help},
    {"version", version_usage, print_version},
};

void usage(FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const subcommand& s : subcommands) std::fprintf(out, "%s", s.usage("  ").c_str());
    std::fprintf(out, "the commands of a host script (docs/host-scripts.md):\n ");
    size_t column = 1;
    for (const std::string& word : script_runner::command_words()) {
        if (column + 1 + word.size() > 100) {
            std::fprintf(out, "\n ");
            column = 1;
        }
        std::fprintf(out, " %s", word.c_str());
        column += 1 + word.size();
    }
    std::fprintf(out, "\n");
}

int print_help(int, char**) {
    usage(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    plain_line_ends();
    // Every word in UTF-8, as a script's words are (on win32 not in the system's code page).
    std::vector<std::string> words = utf8_arguments(argc, argv);
    std::vector<char*> word_pointers;
    for (std::string& w : words) word_pointers.push_back(w.data());
    if (words.empty()) {
        usage(stderr);
        return status_usage;
    }
    if (words[0] == "--help" || words[0] == "-h") return print_help(0, nullptr);
    if (words[0] == "--version") return print_version(0, nullptr);
    const int rest = static_cast<int>(words.size()) - 1;
    for (const subcommand& s : subcommands)
        if (words[0] == s.name) return s.main(rest, word_pointers.data() + 1);
    std::fprintf(stderr, "tolvex-host: unknown command %s\n", words[0].c_str());
    usage(stderr);
    return status_usage;
}
