/*
 * Drives the host's scene as a plug-in and a front end would: fills it, saves it, opens the file
 * again and compares what came back. Further tests cover refused files, the camera record, bounded
 * names, the active-shape hook, the progress log and text conversion. The tests work on the
 * fixture's host and ask scene() for the current scene, while paths start from folder and io
 * stands in for the user. Calls into interface objects that are expected to fail run inside
 * host_call, so that the failure arrives as a host_error the test can catch.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "unit/support/host_core_fixture.h"
#include "platform/host_boundary.h"

using namespace reference_host;
using host_core_test::host_fixture;
using tolvex::platform::host_call;

using HostCoreScene = host_fixture;

namespace {
// Rewinding first makes the values replace whatever the stream held. An empty list writes nothing
// and leaves a stream that exists but has no content. The pointer is borrowed: callers pass get()
// of a temporary ref_ptr, which lives until the end of the full expression.
void write_stream(stream_interface* s, std::initializer_list<int> values) {
    s->rewind();
    for (int v : values) s->write_int(v);
}
// Collects ints from the start until a read fails, so the host_error is the normal end of the loop
// and not a test failure. A tail shorter than four bytes ends it as well and is dropped: five
// bytes give one int.
std::vector<int> read_stream(stream_interface* s) {
    std::vector<int> out;
    s->rewind();
    try {
        // The read throws before push_back runs, so out holds complete values and no filler for
        // the failed read.
        for (;;) out.push_back(host_call([s] { return s->read_int(); }));
    } catch (const host_error&) {
    }
    return out;
}
} // namespace

// Round trip of a filled scene. The integer animation settings differ from one another (3, 2, 9,
// 4, 24), so two fields swapped by the writer or the reader would show.
TEST_F(HostCoreScene, SceneFileKeepsEverything) {
    scene_impl& s = scene();
    // Spaces, a percent sign and multi-byte UTF-8 are what a text record could easily split or
    // mangle; the name has to come back byte for byte.
    s.set_name("my scene \xE3\x81\x82 100%");
    write_stream(ref_ptr<stream_interface>(s.create_attribute_stream(0x42000205)).get(), {1, 2, 3});
    // Stores a stream without content, because the file must keep "empty" apart from "absent".
    write_stream(ref_ptr<stream_interface>(s.create_attribute_stream(0x4200020b)).get(), {});
    ref_ptr<effector_stream_store_interface> store(s.get_effector_stream_store());
    write_stream(ref_ptr<stream_interface>(store->create_effector_stream(77, 77, 77)).get(), {-5});
    ref_ptr<animation_settings_interface> a(s.get_animation_settings());
    a->set_rows(3);
    a->set_start_frame(2);
    a->set_end_frame(9);
    a->set_unlabelled_setting(4);
    a->set_step(0.5f);
    a->set_frame_rate(24);
    a->set_time_code(true);
    a->set_drop_frame(true);
    s.set_frame_count(12, false);
    s.set_scene_frame(4);
    camera_setup cam;
    cam.position = {1.25f, 3, -7};
    cam.fov_degrees = 30;
    s.set_camera(cam);
    rendering_impl& r = s.rendering();
    r.set_image_size(64, 32);
    r.set_keep_z(false);
    r.set_real_color(true);
    // The order of the chain matters, and the zero in the middle must not be taken for its end.
    r.set_chain({5, 0, 7});
    // Two raw bytes cannot form an int, so read_stream would return nothing for them; the check
    // after loading compares content() instead.
    r.effector_settings()[7] = ref_ptr<stream_impl>::retain(new stream_impl(*host, {9, 8}));
    s.add_shape("ball");
    shape_impl* box = s.add_shape("box");
    ASSERT_EQ(s.find_shape("box"), box);
    write_stream(ref_ptr<stream_interface>(box->create_attribute_stream(0x600)).get(), {6});
    // The box is the second shape added, so a loader that simply activates the first one fails the
    // check on the name.
    ASSERT_TRUE(s.set_active_shape("box"));
    float matrix_before[16];
    s.get_camera_matrix(matrix_before);

    std::string path = folder + "scene.tvs";
    s.save_file(path);
    EXPECT_FALSE(s.get_modified());

    // Opening over a different scene keeps leftovers of the saved one from satisfying the checks.
    // The references and interface pointers taken so far belong to the old scene and are not used
    // after this; scene() is asked again once the file is open.
    host->new_scene("other");
    host->open_scene(path);
    scene_impl& t = scene();
    EXPECT_EQ(t.name(), "my scene \xE3\x81\x82 100%");
    EXPECT_EQ(read_stream(ref_ptr<stream_interface>(t.get_attribute_stream(0x42000205)).get()), (std::vector<int>{1, 2, 3}));
    ref_ptr<stream_interface> empty(t.get_attribute_stream(0x4200020b));
    ASSERT_TRUE(empty) << "an empty stream is still a stream";
    ref_ptr<effector_stream_store_interface> store2(t.get_effector_stream_store());
    EXPECT_EQ(read_stream(ref_ptr<stream_interface>(store2->find_effector_stream(77)).get()), (std::vector<int>{-5}));
    ref_ptr<animation_settings_interface> b(t.get_animation_settings());
    EXPECT_EQ(b->get_rows(), 3);
    EXPECT_EQ(b->get_start_frame(), 2);
    EXPECT_EQ(b->get_end_frame(), 9);
    EXPECT_EQ(b->get_unlabelled_setting(), 4);
    EXPECT_EQ(b->get_step(), 0.5f);
    EXPECT_EQ(b->get_frame_rate(), 24);
    EXPECT_TRUE(b->get_time_code());
    EXPECT_TRUE(b->get_drop_frame());
    EXPECT_FALSE(b->get_object());
    EXPECT_EQ(t.get_frame_count(), 12);
    EXPECT_EQ(t.current_frame_number(), 4);
    float matrix_after[16];
    t.get_camera_matrix(matrix_after);
    // A bitwise comparison without tolerance: the camera's numbers must pass through the file
    // without losing a digit.
    EXPECT_EQ(std::memcmp(matrix_before, matrix_after, sizeof matrix_after), 0);
    rendering_impl& r2 = t.rendering();
    EXPECT_EQ(r2.width(), 64);
    EXPECT_EQ(r2.height(), 32);
    EXPECT_FALSE(r2.get_keep_z());
    EXPECT_TRUE(r2.get_real_color());
    EXPECT_EQ(r2.chain(), (std::vector<int>{5, 0, 7}));
    ref_ptr<stream_interface> settings(r2.get_effector_stream(7));
    ASSERT_TRUE(settings);
    EXPECT_EQ(static_cast<stream_impl*>(settings.get())->content(), (std::vector<uint8_t>{9, 8}));
    shape_interface* active = t.get_active_shape();
    ASSERT_NE(active, nullptr);
    char name[16];
    active->get_name(name, sizeof name);
    EXPECT_STREQ(name, "box");
    EXPECT_EQ(read_stream(ref_ptr<stream_interface>(active->find_attribute_stream(0x600)).get()), (std::vector<int>{6}));
}

// A refused file must leave the open scene untouched, so the reader may not put its results in
// place until it has accepted the whole file.
TEST_F(HostCoreScene, DamagedSceneFilesThrowAndLeaveTheSceneAsItWas) {
    scene().set_name("kept");
    std::string path = folder + "scene.tvs";
    scene().save_file(path);
    std::ifstream in(path, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator; the file is taken byte for byte, with
    // no whitespace skipped.
    std::string good((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The handwritten texts have a proper first line and a closing end, so the refusal must come
    // from the record between them. In the last one a good name record precedes the unknown one: a
    // reader that applied records as it met them would leave the scene called "x" instead of
    // "kept".
    const std::string damages[] = {
        "",                                               // empty
        good.substr(0, good.size() / 2),                  // cut short
        "tolvex-host scene 1\nframes -3\nend\n",          // bad number
        "tolvex-host scene 1\nimage 100000 2\nend\n",     // absurd size
        "tolvex-host scene 1\nstream 5 abc\nend\n",       // odd hex
        "tolvex-host scene 1\nchain 2000000000\nend\n",   // huge count
        "tolvex-host scene 1\nshape-stream 1 00\nend\n",  // stream without a shape
        "tolvex-host scene 1\nname x\nwhatever 1\nend\n", // unknown record
    };
    for (const std::string& text : damages) {
        std::string bad = folder + "bad.tvs";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before open_scene reads it.
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << text;
        EXPECT_THROW(host->open_scene(bad), host_error) << text;
        EXPECT_EQ(scene().name(), "kept");
    }
    EXPECT_THROW(host->open_scene(folder + "missing.tvs"), host_error);
    // The folder in this path is not created, so the file cannot be opened for writing and the
    // save has to report that.
    std::string unwritable = folder + "no-folder" + tolvex::platform::path_separator + "s.tvs";
    EXPECT_THROW(scene().save_file(unwritable), host_error);
}

TEST_F(HostCoreScene, CameraRecordRestoresTheCamera) {
    camera_setup cam;
    cam.position = {4, 5, 6};
    cam.target = {-1, 0, 2};
    scene().set_camera(cam);
    std::string path = folder + "cam.shdcmr";
    ref_ptr<camera_interface> camera(scene().get_camera());
    camera->save_camera(path.c_str());
    // Replaces the camera before loading, so the checks see what the file brought back and not
    // what was set earlier.
    scene().set_camera(camera_setup{});
    camera->load_camera(path.c_str());
    EXPECT_EQ(scene().camera().position.y, 5.0f);
    EXPECT_EQ(scene().camera().target.x, -1.0f);
    std::string missing = folder + "none.shdcmr";
    EXPECT_THROW(host_call([&] { camera->load_camera(missing.c_str()); }), host_error);
    // The same path now exists, but its position has two of three coordinates; an incomplete
    // vector is refused like a missing file.
    std::ofstream(missing) << "tolvex-host camera 1\nposition 1 2\n";
    EXPECT_THROW(host_call([&] { camera->load_camera(missing.c_str()); }), host_error);
    std::string unwritable = folder + "no-folder" + tolvex::platform::path_separator + "c.shdcmr";
    EXPECT_THROW(host_call([&] { camera->save_camera(unwritable.c_str()); }), host_error);
}

TEST_F(HostCoreScene, SceneNameIsBoundedAndItsFailureCanBeInjected) {
    scene().set_name("a fairly long scene name");
    // Filled beforehand so that a missing terminator would show. Eight bytes hold seven characters
    // and the terminator, which cuts the name to "a fairl".
    char small[8] = "xxxxxxx";
    scene().get_scene_name(small, sizeof small);
    EXPECT_STREQ(small, "a fairl");
    scene().fail_scene_name(true);
    EXPECT_THROW(host_call([&] { scene().get_scene_name(small, sizeof small); }), host_error);
}

TEST_F(HostCoreScene, ActiveShapeHookFollowsItsAttributes) {
    int calls = 0;
    host->on_active_shape_changed = [&] { ++calls; };
    EXPECT_EQ(scene().get_active_shape(), nullptr) << "a new scene has no shapes";
    scene().add_shape("box");
    scene().add_shape("ground");
    ASSERT_TRUE(scene().set_active_shape("box"));
    // Adding and activating shapes may already have run the hook; counting starts afresh here.
    calls = 0;
    shape_interface* active = scene().get_active_shape();
    ASSERT_NE(active, nullptr);
    ref_ptr<stream_interface> s(active->create_attribute_stream(0x700));
    EXPECT_EQ(calls, 1);
    active->remove_attribute_stream(0x700);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(active->find_attribute_stream(0x700), nullptr);
    // Another shape's attributes do not concern the window.
    ref_ptr<stream_interface> other(scene().find_shape("ground")->create_attribute_stream(0x700));
    EXPECT_EQ(calls, 2);
    // Changing the active shape counts as one call too, besides changes to its attributes.
    EXPECT_TRUE(scene().set_active_shape("ground"));
    EXPECT_EQ(calls, 3);
    // An unknown name is refused, whereas the empty name is a valid request that leaves no shape
    // active.
    EXPECT_FALSE(scene().set_active_shape("teapot"));
    EXPECT_TRUE(scene().set_active_shape(""));
    EXPECT_EQ(scene().get_active_shape(), nullptr);
}

TEST_F(HostCoreScene, ProgressDialogsAreRecorded) {
    {
        // The inner block ends the test's reference to the dialog; the record is read after that,
        // when it must be marked closed.
        ref_ptr<progress_dialog_interface> p(scene().create_progress_dialog("Working"));
        p->set_range(0, 4);
        p->set_position(1);
        p->set_position(2);
    }
    ASSERT_EQ(host->progress_log().size(), 1u);
    const progress_record& r = host->progress_log()[0];
    EXPECT_EQ(r.title, "Working");
    EXPECT_EQ(r.maximum, 4);
    EXPECT_EQ(r.positions, (std::vector<int>{1, 2}));
    EXPECT_TRUE(r.closed);
}

// Texts a plug-in passes in are in its code page (the literal below is compiled in it); the host
// keeps and prints UTF-8 and hands texts out in the plug-in code page again.
TEST_F(HostCoreScene, TextsCrossTheBoundaryInThePluginCodePage) {
    // Host-side setters such as this take UTF-8, while get_scene_name below converts for the
    // plug-in.
    scene().set_name("\xE3\x81\x82\xE3\x81\x84 scene");
    char name[32];
    scene().get_scene_name(name, sizeof name);
    EXPECT_STREQ(name, "あい scene");
    // The opposite direction: the plug-in's text goes in and io receives UTF-8.
    host->message("あい message");
    ASSERT_FALSE(io.messages().empty());
    EXPECT_EQ(io.messages().back(), "\xE3\x81\x82\xE3\x81\x84 message");
    ref_ptr<dialog_interface> d(host->create_dialog(0x42000999));
    d->set_title("題");
    d->append_item(0, dialog_item_kind::text, "名前");
    // The answer must be queued before ask(), which takes it from io. It holds UTF-8 for item 0,
    // and get_text returns it in the plug-in's code page.
    io.queue(answer{answer_kind::ok, {{0, "\xE3\x81\x86"}}, {}});
    ASSERT_TRUE(d->ask());
    char text[16] = {};
    ASSERT_TRUE(d->get_text(0, text, sizeof text));
    EXPECT_STREQ(text, "う");
    ASSERT_FALSE(host->kept_dialogs().describe(0x42000999).empty());
    EXPECT_EQ(host->kept_dialogs().describe(0x42000999)[0], "0 text \"\xE3\x81\x86\"");
}
