// The library's entry points, called directly: answers, the info record, the component factory,
// reference counting and the window's size answers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/state.h"
#include "controller/window_component.h"
#include "core/host_application.h"
#include "effects/own_effector.h"
#include "plugin/exports.h"

using namespace tolvex;

namespace {

// A reference host in a folder of its own; the library's process-wide state is put back after
// each test.
class ControllerExports : public ::testing::Test {
protected:
    // The comma expression creates the folder before its path goes to the host's constructor. The
    // old globals are saved before host_app is set to null, so each test starts with no host
    // known. The plugin lists live in host memory and each test has a new host, so lists from an
    // earlier test must not be carried over.
    ControllerExports()
        : folder(std::filesystem::temp_directory_path() /
                 ("tolvex-controller-exports-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()))),
          host((std::filesystem::create_directories(folder), folder.string()), io) {
        io.quiet = true;
        saved_host_app = host_app;
        saved_window = controller_window;
        saved_wide_mode = wide_mode;
        host_app = nullptr;
        forget_process_plugin_lists();
    }
    // Runs before the members are destroyed, so the globals no longer point at this host when it
    // goes. english_texts is set to true and not restored, since no old value is saved. The error
    // code overload keeps a folder that cannot be removed from throwing out of a destructor.
    ~ControllerExports() override {
        host_app = saved_host_app;
        controller_window = saved_window;
        wide_mode = saved_wide_mode;
        english_texts = true;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The order of these members matters: C++ initialises them as declared, and host needs both
    // folder and io to be ready.
    std::filesystem::path folder;
    reference_host::interaction io;
    reference_host::host_application host;
    host_interface* saved_host_app;
    window_component* saved_window;
    int32_t saved_wide_mode;
};

// Matches none of the library's identities, so it stands for a request the library does not know.
const interface_id unknown_identity = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// has_interface counts implementations, 1 for the window and the effector and 0 for the rest.
// get_id has no such refusal: whatever is not the effector, null included, gets the window's id
// 0x42000200.
TEST_F(ControllerExports, IdentityQueriesAnswerPerIdentity) {
    struct row {
        const char* what;
        const interface_id* iid;
        int implementations;
        int id;
    } rows[] = {
        {"window", &window_iid, 1, 0x42000200},
        {"effector", &effector_iid, 1, 0x42000203},
        {"attribute", &attribute_iid, 0, 0x42000200},
        {"renderer", &renderer_iid, 0, 0x42000200},
        {"unknown", &unknown_identity, 0, 0x42000200},
        {"none", nullptr, 0, 0x42000200},
    };
    for (const row& r : rows) {
        EXPECT_EQ(has_interface(r.iid, &host), r.implementations) << r.what;
        EXPECT_EQ(get_id(r.iid, 7, nullptr), r.id) << r.what;
    }
    // Both queries must answer without a host, as the null arguments show.
    EXPECT_EQ(get_interface_version(nullptr), 25);
    EXPECT_EQ(get_exception(nullptr, nullptr), 2);
}

// The effector's name changes with the host's language while the window's stays TOLVEX, and the
// attribute identity gets that same name. The text encoding follows the language too, with 0 as
// the answer for no host.
TEST_F(ControllerExports, NamesFollowTheHostLanguageExceptTheWindows) {
    for (bool japanese : {false, true}) {
        host.set_japanese_mode(japanese);
        EXPECT_STREQ(get_name(&window_iid, 0, &host, nullptr), "TOLVEX") << japanese;
        EXPECT_STREQ(get_name(&attribute_iid, 0, &host, nullptr), "TOLVEX") << japanese;
        EXPECT_STREQ(get_name(&effector_iid, 0, &host, nullptr),
                     japanese ? "連番ファイル保存(TOLVEX)" : "Save each image(TOLVEX)");
        EXPECT_EQ(get_text_encoding(&host, nullptr), japanese ? 932 : 0);
    }
    EXPECT_EQ(get_text_encoding(nullptr, nullptr), 0);
}

// get_name has a side effect: it stores the host in host_app if none is stored yet. The fixture's
// null makes the first call count. The second host is a local that is gone before the fixture's
// host, so replacing the first would leave a dangling pointer.
TEST_F(ControllerExports, GetNameKeepsTheFirstHostItSees) {
    reference_host::interaction other_io;
    reference_host::host_application other((folder / "other").string(), other_io);
    get_name(&window_iid, 0, &host, nullptr);
    EXPECT_EQ(host_app, &host);
    get_name(&window_iid, 0, &other, nullptr);
    EXPECT_EQ(host_app, &host);
}

TEST_F(ControllerExports, InfoRecordHoldsTheFixedValuesAndTheDescription) {
    for (bool japanese : {false, true}) {
        host.set_japanese_mode(japanese);
        plugin_info info;
        // Fills the record with a pattern first, so a field that get_info forgets to set cannot
        // pass by happening to be 0.
        std::memset(&info, 0xAB, sizeof info);
        const char* answer = get_info(&info, &host, nullptr);
        EXPECT_EQ(info.version, 36081);
        EXPECT_EQ(info.field_2, 35094);
        EXPECT_EQ(info.field_3, 1);
        EXPECT_EQ(info.field_4, 0);
        EXPECT_EQ(info.field_5, 5);
        EXPECT_EQ(info.field_6, 236);
        EXPECT_STREQ(info.name, "TOLVEX");
        EXPECT_STREQ(info.maker, "Orlan");
        // Must come before the next lines, because building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(info.maker_text, nullptr);
        EXPECT_NE(std::string(info.maker_text).find("Orlan"), std::string::npos);
        EXPECT_NE(std::string(info.maker_text).find("https://"), std::string::npos);
        // Compares pointers, not texts: the answer must be the very string stored in the record.
        EXPECT_EQ(answer, info.description);
        if (japanese)
            EXPECT_EQ(std::string(answer).rfind("TOLVEXプラグインです。アニメーション作成をスムーズ行うように", 0), 0u);
        else
            EXPECT_STREQ(answer, "This plugin serves TOLVEX.");
    }
    host.set_japanese_mode(false);
    // Without a record to fill, the call still returns the description.
    EXPECT_STREQ(get_info(nullptr, &host, nullptr), "This plugin serves TOLVEX.");
}

// These exports are setters that return what they stored. The frame is kept as given, negative and
// largest values included, with no clamping.
TEST_F(ControllerExports, CooperationExportsStoreWhatTheyAreHanded) {
    EXPECT_TRUE(get_response_to_TOLVEX(&unknown_identity, 99, nullptr));
    EXPECT_TRUE(get_response_to_TOLVEX(nullptr, -1, nullptr));
    EXPECT_TRUE(is_resident(&attribute_iid, 3, nullptr));
    // One routine under two names.
    EXPECT_EQ(reinterpret_cast<void*>(&is_resident), reinterpret_cast<void*>(&get_response_to_TOLVEX));

    // The fixture does not save current_frame or with_effector, so the test has to put them back
    // itself.
    const int32_t saved_frame = current_frame;
    for (int frame : {0, 17, -5, 2147483647}) {
        EXPECT_EQ(set_current_frame_TOLVEX(frame, 0), frame);
        EXPECT_EQ(current_frame, frame);
    }
    current_frame = saved_frame;

    // Only the low byte of the flag decides. 0x100 and -256 both end in a zero byte and store
    // false, while 0x101 ends in 1 and 0xFF is not zero, so both store true.
    struct row {
        int flag;
        bool stored;
    } rows[] = {{1, true}, {0, false}, {0x100, false}, {0x101, true}, {0xFF, true}, {-256, false}};
    for (const row& r : rows) {
        // Starts from the opposite value, so a call that stores nothing fails the check below.
        with_effector = !r.stored;
        EXPECT_EQ(set_with_effector_TOLVEX(r.flag, 0), r.stored) << r.flag;
        EXPECT_EQ(with_effector, r.stored) << r.flag;
    }
    with_effector = true;
}

// The factory refuses with null and leaves the output pointer as it was, both for identities it
// does not make and for a null identity or host. The effector part then follows one component from
// creation to its last Release.
TEST_F(ControllerExports, FactoryMakesTheTwoComponentsAndNothingElse) {
    // An address that is compared but never dereferenced. If it is still there after a refusal,
    // the factory did not write to the output.
    unknown_interface* const sentinel = reinterpret_cast<unknown_interface*>(0x1234);
    for (const interface_id* iid : {&attribute_iid, &renderer_iid, &unknown_identity}) {
        unknown_interface* out = sentinel;
        EXPECT_EQ(create_interface(iid, 0, &out, &host, nullptr), nullptr);
        EXPECT_EQ(out, sentinel);
    }
    unknown_interface* out = sentinel;
    EXPECT_EQ(create_interface(nullptr, 0, &out, &host, nullptr), nullptr);
    EXPECT_EQ(create_interface(&window_iid, 0, &out, nullptr, nullptr), nullptr);
    EXPECT_EQ(out, sentinel);

    unknown_interface* effector = nullptr;
    // Google Test takes its arguments by reference, so effector is compared after the call has
    // filled it. The returned pointer and the output must be the same object.
    ASSERT_EQ(create_interface(&effector_iid, 0, &effector, &host, nullptr), effector);
    ASSERT_NE(effector, nullptr);
    auto* own = dynamic_cast<effector_component*>(effector);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->get_plugin_id(), 0x42000203);
    EXPECT_EQ(own->get_version(), 36081);
    EXPECT_TRUE(own->effector_is_available());
    void* query = sentinel;
    // QueryInterface refuses even the component's own identity. Unlike the factory, it sets the
    // output to null, which the sentinel makes visible.
    EXPECT_EQ(effector->QueryInterface(effector_iid, &query), static_cast<int32_t>(0x80004002u));
    EXPECT_EQ(query, nullptr);
    EXPECT_TRUE(effector->is_valid());
    // The host's one reference: one more and back, then the last Release destroys it.
    EXPECT_EQ(effector->AddRef(), 2);
    EXPECT_EQ(effector->Release(), 1);
    EXPECT_EQ(effector->Release(), 0);
}

// Follows three windows through one host. Creating a window sets process-wide pointers, and the
// steps check which of them change with each window and which outlive it.
TEST_F(ControllerExports, WindowCreationBindsTheProcessState) {
    host.set_version(36077);
    // AddRef returns the new count, so taking one off gives the count before the call, and the
    // Release on the next line undoes it. With 3 references AddRef returns 4 and the result is 3.
    const int32_t refs_before = host.AddRef() - 1;
    host.Release();
    const size_t blocks_before = host.outstanding_blocks();

    unknown_interface* first = nullptr;
    ASSERT_NE(create_interface(&window_iid, 0, &first, &host, nullptr), nullptr);
    auto* window = dynamic_cast<window_component*>(first);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(controller_window, window);
    EXPECT_EQ(host_app, &host);
    EXPECT_EQ(host_version, 36077);
    EXPECT_EQ(window->host, &host);
    EXPECT_EQ(window->window_host, &host); // the host object twice, the word after the first 0
    EXPECT_EQ(window->window_word, 0);
    EXPECT_EQ(window->size_unit, 10);
    EXPECT_EQ(window->pass_count, 0);
    EXPECT_EQ(window->get_plugin_id(), 0x42000200);
    EXPECT_EQ(window->get_version(), 36081);
    // The process-wide pointers must lead to the same lists that the window sees as its members,
    // or the two would drift apart.
    EXPECT_EQ(effector_list_ref, &window->effector_list);
    EXPECT_EQ(linked_attribute_list_ref, &window->linked_attribute_list);
    EXPECT_EQ(attribute_list_ref, &window->attribute_list);
    EXPECT_EQ(window->plugin_list.get_count(), 0u);
    EXPECT_GT(host.outstanding_blocks(), blocks_before); // the lists live in host memory
    EXPECT_EQ(host.AddRef() - 1, refs_before + 1);       // host_app holds one reference
    host.Release();
    // Remembered by address, so later windows can be shown to use the very same list and not an
    // equal one.
    const pb_ID* process_effectors = &window->effector_list;

    // A second window replaces the first as the controller window.
    unknown_interface* second = nullptr;
    ASSERT_NE(create_interface(&window_iid, 0, &second, &host, nullptr), nullptr);
    EXPECT_EQ(controller_window, second);
    // Destroying the first window must leave controller_window alone, because it already points at
    // the second. A destructor that cleared it without checking would fail on the next line.
    EXPECT_EQ(first->Release(), 0);
    EXPECT_EQ(controller_window, second);
    EXPECT_EQ(second->AddRef(), 2);
    EXPECT_EQ(second->Release(), 1);
    // Both windows share the process's lists.
    EXPECT_EQ(&dynamic_cast<window_component*>(second)->effector_list, process_effectors);
    EXPECT_EQ(second->Release(), 0);
    // Destroying the window forgets it; the lists stay for the next window.
    EXPECT_EQ(controller_window, nullptr);
    // More blocks than before the first window are still held although no window is left, because
    // the lists were not freed with it.
    EXPECT_GT(host.outstanding_blocks(), blocks_before);
    EXPECT_EQ(effector_list_ref, process_effectors);
    unknown_interface* third = nullptr;
    ASSERT_NE(create_interface(&window_iid, 0, &third, &host, nullptr), nullptr);
    EXPECT_EQ(&dynamic_cast<window_component*>(third)->effector_list, process_effectors);
    EXPECT_EQ(third->Release(), 0);
}

// The language is read when the window is created, so the host's mode has to be set before each
// create_interface call.
TEST_F(ControllerExports, EnglishTextsFollowTheHostAtWindowCreation) {
    for (bool japanese : {true, false}) {
        host.set_japanese_mode(japanese);
        unknown_interface* window = nullptr;
        ASSERT_NE(create_interface(&window_iid, 0, &window, &host, nullptr), nullptr);
        EXPECT_EQ(english_texts, !japanese);
        window->Release();
    }
}

// Plain functions of the unit, so no host or fixture is needed. In these rows the narrow width
// grows by 16 for each unit, from 189 at 10 to 221 at 12, and the default height is the tall
// height plus 2.
TEST(ControllerSizes, FormulasForSeveralUnits) {
    struct row {
        int u, narrow, short_h, wide, tall, default_h;
    } rows[] = {
        {10, 189, 111, 422, 179, 181},
        {12, 221, 130, 508, 210, 212},
        {7, 141, 82, 302, 132, 134},
        {1, 45, 25, 62, 39, 41}, // (45 - 34) / 6 = 1
    };
    for (const row& r : rows) {
        EXPECT_EQ(narrow_width(r.u), r.narrow) << r.u;
        EXPECT_EQ(short_height(r.u), r.short_h) << r.u;
        EXPECT_EQ(wide_width(r.u), r.wide) << r.u;
        EXPECT_EQ(tall_height(r.u), r.tall) << r.u;
        EXPECT_EQ(default_height(r.u), r.default_h) << r.u;
    }
}

// A new window has size unit 10, so the numbers are those of the first row in the formulas test.
// Minimum and maximum ignore the layout mode. The preferred size is narrow by default height, 189
// by 181, in modes 0 and 3, and wide by tall, 422 by 179, in modes 1 and 2.
TEST_F(ControllerExports, SizeAnswersForEveryLayoutMode) {
    unknown_interface* component = nullptr;
    ASSERT_NE(create_interface(&window_iid, 0, &component, &host, nullptr), nullptr);
    // The same object under another type and not a second reference, so the single Release at the
    // end is enough.
    auto* window = static_cast<window_component*>(component);
    struct row {
        int mode, third_w, third_h;
    } rows[] = {{0, 189, 181}, {1, 422, 179}, {2, 422, 179}, {3, 189, 181}};
    for (const row& r : rows) {
        wide_mode = r.mode;
        // Has to follow the change of wide_mode, so that the answers read below belong to the
        // row's mode.
        window->update_size_answers();
        int w = 0, h = 0;
        window->get_minimum_size(w, h);
        EXPECT_EQ(w, 189);
        EXPECT_EQ(h, 111);
        window->get_maximum_size(w, h);
        EXPECT_EQ(w, 422);
        EXPECT_EQ(h, 179);
        window->get_preferred_size(w, h);
        EXPECT_EQ(w, r.third_w) << r.mode;
        EXPECT_EQ(h, r.third_h) << r.mode;
        // The second pair of size methods must give the same answers as the first. w and h still
        // hold the preferred size here, so in each mode a call that wrote nothing would be
        // noticed.
        window->get_minimum_size_again(w, h);
        EXPECT_EQ(w, 189);
        EXPECT_EQ(h, 111);
        window->get_preferred_size_again(w, h);
        EXPECT_EQ(w, r.third_w) << r.mode;
        EXPECT_EQ(h, r.third_h) << r.mode;
    }
    component->Release();
}

} // namespace
