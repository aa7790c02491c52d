// Loads cross_module_library.dll as the host loads a plug-in and checks that host_error crosses
// the module boundary in both directions. Exit status 0 when every case holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "callback.h"

void* load_module(const char* path);
void* find_entry(void* module, const char* name);

namespace {

class thrower : public thrower_interface {
public:
    void call(bool fail, const char* text) override {
        if (fail) throw host_error(text);
    }
};

int failures = 0;
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cross_module_test LIBRARY\n");
        return 2;
    }
    void* module = load_module(argv[1]);
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    auto catch_in_library = reinterpret_cast<catch_in_library_fn>(find_entry(module, "catch_in_library"));
    auto pass_through_library = reinterpret_cast<pass_through_library_fn>(find_entry(module, "pass_through_library"));
    auto throw_from_library = reinterpret_cast<throw_from_library_fn>(find_entry(module, "throw_from_library"));
    if (!catch_in_library || !pass_through_library || !throw_from_library) {
        std::fprintf(stderr, "%s lacks an entry point\n", argv[1]);
        return 1;
    }

    thrower t;
    t.AddRef();

    char what[64] = {};
    int caught = catch_in_library(&t, "thrown in the program", what, sizeof what);
    check(caught == 1 && std::strcmp(what, "thrown in the program") == 0,
          "host_error thrown in the program is caught as host_error in the library");

    std::string passed;
    try {
        pass_through_library(&t, "passed through the library");
    } catch (const host_error& e) {
        passed = e.what();
    } catch (...) {
        passed = "(not a host_error)";
    }
    check(passed == "passed through the library", "host_error unwinds through the library back to the program");
    check(t.references() == 1, "the library's frames released their reference while unwinding");

    std::string raised;
    try {
        throw_from_library("thrown in the library");
    } catch (const host_error& e) {
        raised = e.what();
    } catch (...) {
        raised = "(not a host_error)";
    }
    check(raised == "thrown in the library", "host_error thrown in the library is caught as host_error in the program");

    return failures == 0 ? 0 : 1;
}
