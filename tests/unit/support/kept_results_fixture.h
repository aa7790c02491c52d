// A reference host whose controller globals point at it, with the name patterns set and the
// default work folder in the test's own folder; kept results are written and loaded by section.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/state.h"
#include "unit/support/host_core_fixture.h"
#include "results/kept_result.h"
#include "unit/support/keep_result.h"

namespace host_core_test {

inline std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class kept_results_fixture : public host_fixture {
protected:
    void SetUp() override {
        host_fixture::SetUp();
        saved_host = tolvex::host_app;
        tolvex::host_app = host.get();
        tolvex::english_texts = true;
        tolvex::copy_text(tolvex::default_work_folder, folder.c_str());
        for (int s = 0; s < tolvex::section_count; ++s) {
            std::snprintf(tolvex::kept_name_pattern[s], tolvex::path_size, "QUENBRIXEL_%d_%%04d.txt", s);
            std::snprintf(tolvex::effected_name_pattern[s], tolvex::path_size, "QUENBRIXEL_Eff%d_%%04d.txt", s);
        }
    }
    void TearDown() override {
        tolvex::host_app = saved_host;
        tolvex::default_work_folder[0] = '\0';
        host_fixture::TearDown();
    }
    std::string pattern(int section) const { return folder + tolvex::kept_name_pattern[section]; }
    std::string file(int section, int frame, const char* suffix) const {
        char name[64];
        std::snprintf(name, sizeof name, "QUENBRIXEL_%d_%04d%s", section, frame, suffix);
        return folder + name;
    }
    static std::string contents(const std::string& p) { return file_contents(p); }
    void render(int width, int height, bool real_color) {
        rendering().set_image_size(width, height);
        rendering().set_keep_z(true);
        rendering().set_real_color(real_color);
        rendering().render();
    }
    int write(int section, int frame) {
        return test_support::keep_result(host.get(), pattern(section).c_str(),
                                         tolvex::result_help_buffers[section], frame, false, false);
    }
    bool load(int section, int frame) {
        return tolvex::load_kept_result(host.get(), pattern(section).c_str(), frame, true);
    }

    host_interface* saved_host = nullptr;
};

} // namespace host_core_test
