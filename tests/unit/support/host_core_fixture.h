// A host application on a fresh temporary application folder, with quiet output.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/host_application.h"

namespace host_core_test {

inline std::string fresh_folder(const std::string& tag) {
    static std::atomic<int> counter{0};
    static const unsigned run = std::random_device{}();
    auto dir = std::filesystem::temp_directory_path() /
               ("host_core_" + tag + "_" + std::to_string(run) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + std::string(1, tolvex::platform::path_separator);
}

struct host_fixture : ::testing::Test {
    std::string folder = fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    reference_host::interaction io;
    std::unique_ptr<reference_host::host_application> host;
    void SetUp() override {
        io.quiet = true;
        host = std::make_unique<reference_host::host_application>(folder, io);
    }
    void TearDown() override {
        host.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    reference_host::scene_impl& scene() { return *host->scene(); }
    reference_host::rendering_impl& rendering() { return host->scene()->rendering(); }
};

} // namespace host_core_test
