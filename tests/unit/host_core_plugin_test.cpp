/*
 * Exercises how the host finds and loads plug-in libraries, from folder search to creating
 * components by interface and id. A library that cannot be used costs a message and is skipped, so
 * loading never stops the host. Two of the tests need built libraries, and one needs folder links;
 * they skip themselves where these are not available.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "unit/support/host_core_fixture.h"

using namespace reference_host;
using host_core_test::host_fixture;
namespace fs = std::filesystem;

using HostCorePlugins = host_fixture;

// The search goes into subfolders and looks only at libraries: broken.dll two levels down gives
// the single message, and readme.txt gives none.
TEST_F(HostCorePlugins, FilesThatAreNoLibrariesAreReportedAndSkipped) {
    fs::create_directories(folder + "plugins/deep/er");
    std::ofstream(folder + "plugins/deep/er/broken.dll") << "not a library";
    std::ofstream(folder + "plugins/readme.txt") << "ignored";
    EXPECT_EQ(host->load_plugins(), 0);
    ASSERT_EQ(io.messages().size(), 1u);
    EXPECT_NE(io.messages()[0].find("broken.dll"), std::string::npos);
    EXPECT_TRUE(host->plugins().implementations().empty());
}

// The link leads from plugins/a/loop back to plugins, so junk.dll can be reached by endlessly many
// paths. One message shows that the search ended and met the file once.
TEST_F(HostCorePlugins, FolderLinkLoopsEnd) {
    fs::create_directories(folder + "plugins/a");
    std::error_code ec;
    fs::create_directory_symlink(fs::path(folder) / "plugins", fs::path(folder) / "plugins/a/loop", ec);
    if (ec) GTEST_SKIP() << "no folder links here";
    std::ofstream(folder + "plugins/a/junk.dll") << "x";
    EXPECT_EQ(host->load_plugins(), 0);
    EXPECT_EQ(io.messages().size(), 1u) << "the file is seen once";
}

TEST_F(HostCorePlugins, RealLibrariesOfTheBuildLoad) {
    // TOLVEX.dll and the sample plug-ins, where the build has made them.
    std::string plugins = std::string(TOLVEX_APP_DIR) + tolvex::platform::path_separator + "plugins";
    std::string tolvex = plugins + tolvex::platform::path_separator + "TOLVEX.dll";
    if (!fs::exists(tolvex)) GTEST_SKIP() << "TOLVEX.dll not built";
    ASSERT_TRUE(host->plugins().load(tolvex));
    const implementation* window = host->plugins().find(window_iid, 0x42000200);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->name, "TOLVEX");
    ref_ptr<unknown_interface> effector(host->create_component(effector_iid, 0x42000203));
    EXPECT_TRUE(effector);
    // An id that no plug-in offers gives null and not an exception.
    EXPECT_EQ(host->create_component(effector_iid, 0x7777), nullptr);
}

TEST_F(HostCorePlugins, MisbehavingTestPluginsAreSkippedAndTheHostGoesOn) {
    std::string dir = TOLVEX_TEST_PLUGIN_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no test plug-ins built";
    size_t libraries = 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".dll") ++libraries;
    if (libraries == 0) GTEST_SKIP() << "no test plug-ins built";
    // The sum holds only if each library is counted once, as loaded or as reported, so a silent
    // skip or a second message for the same library fails here.
    int loaded = host->load_plugins(dir);
    // Every library either offers something or was reported on the message output.
    EXPECT_EQ(static_cast<size_t>(loaded) + io.messages().size(), libraries);
    // The host still works after them.
    scene().rendering().set_image_size(4, 4);
    EXPECT_NO_THROW(scene().rendering().render());
}
