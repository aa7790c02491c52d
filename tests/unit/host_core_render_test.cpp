/*
 * Drives the rendering side of an in-process host and checks the image window, the effector chain,
 * the chain's settings streams and the movie writer. Test effectors are registered as factories
 * and named in the chain by id; the recording ones append a string for their callbacks to one
 * shared log, so a test compares a whole run with one expected list. Image checks read blocks back
 * through the image interface, which exists only once something has been rendered. Calls expected
 * to fail mostly go through host_call and are seen as host_error.
 */
#include <fstream>
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/builtin_modules.h"
#include "core/image_files.h"
#include "sdk/implements.h"
#include "unit/support/host_core_fixture.h"
#include "platform/host_boundary.h"

using namespace reference_host;
using host_core_test::host_fixture;

namespace {

// An effector that records what the host calls, and what it sees of the host objects.
struct call_log {
    // Entries have the form tag, colon, event, in the order the host made the calls. All effectors
    // of a test and the render hook write here, so their relative order can be checked.
    std::vector<std::string> calls;
};

class recording_effector : public implements<effector_interface> {
public:
    // The log is held by reference and the destructor still writes to it, so it must outlive the
    // last reference the host keeps to this effector.
    recording_effector(call_log& log, std::string tag, int id, bool throw_in_apply = false)
        : log_(log), tag_(std::move(tag)), id_(id), throw_in_apply_(throw_in_apply) {}
    // Logging from the destructor makes the host's final release visible, so a test can tell when
    // an effector was let go and not only when it finished.
    ~recording_effector() override { log_.calls.push_back(tag_ + ":released"); }
    int get_plugin_id() override { return id_; }
    void effector_begin(render_object_interface* ro, stream_interface* settings) override {
        // Kept as a plain pointer without a reference of its own. The later callbacks ask it for
        // the frame number, so it has to stay alive from begin to finish.
        render_object_ = ro;
        std::string text = tag_ + ":begin";
        if (settings) {
            ref_ptr<scene_interface> scene(settings->get_scene_interface());
            ref_ptr<dialog_interface> dialog(settings->create_dialog(0));
            text += scene && dialog ? "+services" : "-services";
            // effector_ask_settings writes its integer at the start of the stream, so reading has
            // to start there too.
            settings->rewind();
            try {
                // A stream with nothing in it makes read_int fail. Going through host_call turns
                // that into a host_error, which is logged as "+empty" and so told apart from a
                // stored value of 0.
                text += "+settings" + std::to_string(tolvex::platform::host_call([settings] { return settings->read_int(); }));
            } catch (const host_error&) {
                text += "+empty";
            }
        }
        log_.calls.push_back(text);
    }
    bool effector_ask_settings(stream_interface* settings) override {
        settings->rewind();
        // Only the low byte of the id is stored: for 0x100 that is 0x100 & 0xFF = 0, which begin
        // later logs as "+settings0".
        settings->write_int(id_ & 0xFF);
        log_.calls.push_back(tag_ + ":ask");
        return true;
    }
    void effector_frame_begin() override { log_.calls.push_back(tag_ + ":frame_begin" + frame()); }
    void effector_frame_ready() override { log_.calls.push_back(tag_ + ":frame_ready" + frame()); }
    void effector_apply() override {
        // Thrown before the log entry, so a failing effector leaves no ":apply" line behind.
        if (throw_in_apply_) throw std::runtime_error("broken effector");
        log_.calls.push_back(tag_ + ":apply" + frame());
    }
    int effector_finish() override {
        log_.calls.push_back(tag_ + ":finish");
        return 0;
    }

private:
    // A "?" in an entry means that the callback arrived without a render object from begin.
    std::string frame() { return render_object_ ? std::to_string(render_object_->get_frame_number()) : "?"; }
    call_log& log_;
    std::string tag_;
    int id_;
    bool throw_in_apply_;
    render_object_interface* render_object_ = nullptr;
};

struct HostCoreRender : host_fixture {
    call_log log;
    void add_effector(const std::string& tag, int id, bool throwing = false) {
        // Tag, id and flag are captured by value because the factory runs later, when the
        // arguments of add_effector are gone. The fixture is captured by pointer for its log.
        host->plugins().register_factory(effector_iid, id, tag, [this, tag, id, throwing]() -> unknown_interface* {
            auto* e = new recording_effector(log, tag, id, throwing);
            // The factory hands its caller one reference. Once the host gives that up the effector
            // is destroyed, and the ":released" entries depend on it.
            e->AddRef();
            return e;
        });
    }
    // Copies the whole image window row by row. There must have been a rendering before, since the
    // image interface is null until then. Right and bottom of a rectangle are exclusive, so {0, 0,
    // w, h} covers exactly w * h pixels.
    std::vector<pixel_rgba> pixels() {
        ref_ptr<image_interface> image(rendering().get_image_interface());
        int w = 0, h = 0;
        image->get_size(w, h);
        std::vector<pixel_rgba> out(static_cast<size_t>(w * h));
        image->get_pixel_block({0, 0, w, h}, out.data());
        return out;
    }
};

bool same(const std::vector<pixel_rgba>& a, const std::vector<pixel_rgba>& b) {
    // The sizes are compared first so that memcmp never reads past the shorter vector. The
    // comparison covers alpha as well as the colours.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(pixel_rgba)) == 0;
}

} // namespace

TEST_F(HostCoreRender, RenderingIsDeterministicAndFillsTheImageWindow) {
    EXPECT_EQ(rendering().get_image_interface(), nullptr) << "no image before the first rendering";
    rendering().set_image_size(64, 48);
    rendering().set_real_color(true);
    scene().set_scene_frame(3);
    rendering().render();
    auto first = pixels();
    // This one interface is held across the following renderings and the checks further down use
    // it again, so it has to show the state of the latest rendering, not that of the moment it was
    // fetched.
    ref_ptr<image_interface> image(rendering().get_image_interface());
    ASSERT_TRUE(image);
    int w = 0, h = 0;
    image->get_size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_TRUE(image->has_z_values());
    EXPECT_TRUE(image->has_real_color());
    std::vector<z_value> z1(64 * 48), z2(64 * 48);
    image->get_z_block({0, 0, 64, 48}, z1.data());
    rendering().render();
    EXPECT_TRUE(same(first, pixels()));
    image->get_z_block({0, 0, 64, 48}, z2.data());
    // Depth is compared byte for byte, without a tolerance: a repeated rendering must give
    // identical values, not just close ones.
    EXPECT_EQ(std::memcmp(z1.data(), z2.data(), z1.size() * sizeof(z_value)), 0);

    // Without keep-Z and real colour the image has neither.
    rendering().set_keep_z(false);
    rendering().set_real_color(false);
    rendering().render();
    EXPECT_FALSE(image->has_z_values());
    EXPECT_FALSE(image->has_real_color());
    EXPECT_THROW(tolvex::platform::host_call([&] { image->get_z_block({0, 0, 1, 1}, z1.data()); }), host_error);
}

TEST_F(HostCoreRender, BlocksOutsideTheImageThrowAndInsideRoundTrip) {
    rendering().set_image_size(20, 10);
    rendering().render();
    ref_ptr<image_interface> image(rendering().get_image_interface());
    std::vector<pixel_rgba> block(400);
    // Against a 20 x 10 image: two rectangles start before 0, two end one past the right or bottom
    // edge, and two are inverted (right 4 below left 5, bottom 5 below top 6). The 400-pixel
    // buffer is larger than the biggest of them, 21 x 5 = 105.
    const pixel_rect outside[] = {{-1, 0, 5, 5}, {0, -1, 5, 5}, {0, 0, 21, 5}, {0, 0, 5, 11}, {5, 0, 4, 5}, {0, 6, 5, 5}};
    for (const pixel_rect& r : outside) {
        EXPECT_THROW(tolvex::platform::host_call([&] { image->get_pixel_block(r, block.data()); }), host_error) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_THROW(tolvex::platform::host_call([&] { image->set_pixel_block(r, block.data()); }), host_error);
    }
    std::vector<pixel_rgba> patch(6);
    for (size_t i = 0; i < patch.size(); ++i) patch[i] = pixel_rgba{uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), 255};
    // Three columns by two rows make the six pixels of the patch. Right 20 and bottom 10 equal the
    // image size, so this is the last rectangle that still fits in the corner.
    image->set_pixel_block({17, 8, 20, 10}, patch.data());
    std::vector<pixel_rgba> back(6);
    image->get_pixel_block({17, 8, 20, 10}, back.data());
    EXPECT_TRUE(same(patch, back));
    auto all = pixels();
    // Reading the whole image shows where the patch landed, which the round trip alone would not.
    // Patch pixel 0 is at (17, 8) with green 10 + 0; pixel 5 is at (19, 9) with blue 20 + 5 = 25.
    EXPECT_EQ(all[8 * 20 + 17].g, 10);
    EXPECT_EQ(all[9 * 20 + 19].b, 25);
}

TEST_F(HostCoreRender, SaveImageWritesABitmapThatReadsBack) {
    rendering().set_image_size(33, 17);
    rendering().render();
    ref_ptr<image_interface> image(rendering().get_image_interface());
    ref_ptr<image_interface> copy(image->duplicate_image(32));
    ASSERT_TRUE(copy);
    std::string path = folder + "frame.bmp";
    copy->save_image(path.c_str());
    int w = 0, h = 0;
    std::vector<pixel_rgba> read;
    ASSERT_TRUE(read_bmp32(path, w, h, read));
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 17);
    EXPECT_TRUE(same(read, pixels()));
    // Saving does not create folders on the way, so a path into a folder that does not exist has
    // to fail.
    std::string bad = folder + "missing-folder" + tolvex::platform::path_separator + "x.bmp";
    EXPECT_THROW(tolvex::platform::host_call([&] { copy->save_image(bad.c_str()); }), host_error);
    EXPECT_THROW(tolvex::platform::host_call([&] { image->duplicate_image(16); }), host_error);
}

TEST_F(HostCoreRender, ImageSizeChangeResizesTheWindowForBlockWrites) {
    rendering().set_image_size(10, 10);
    rendering().render();
    // There is no rendering after this change. The window must take the new size at once, so that
    // blocks can be written to it straight away.
    rendering().set_image_size(12, 6);
    ref_ptr<image_interface> image(rendering().get_image_interface());
    int w = 0, h = 0;
    image->get_size(w, h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 6);
    // One depth value for each pixel of the new window, 12 * 6 = 72. With the old 10 x 10 size the
    // right edge at 12 would be refused.
    std::vector<z_value> z(72, 1.0f);
    EXPECT_NO_THROW(image->set_z_block({0, 0, 12, 6}, z.data()));
    EXPECT_THROW(rendering().set_image_size(0, 5), host_error);
}

TEST_F(HostCoreRender, EffectorChainRunsInChainOrderAroundTheRender) {
    add_effector("A", 0x100);
    add_effector("B", 0x200);
    // The 0 is an empty position: it counts towards the three but produces no calls. B stands
    // before A here although A was registered first, so the log shows which of the two orders
    // counts.
    rendering().set_chain({0x200, 0, 0x100});
    EXPECT_EQ(rendering().count_effectors(), 3);
    EXPECT_TRUE(rendering().ask_effector_settings(0x100)); // only A gets a settings stream
    // Asking already logged entries of its own; the list below is to hold only what the render
    // causes.
    log.calls.clear();
    int hook_frame = -1;
    // The hook writes into the same log, which places the drawing of the image between the last
    // frame_begin and the first frame_ready.
    host->on_render_frame = [&](int f) {
        hook_frame = f;
        log.calls.push_back("render" + std::to_string(f));
    };
    scene().set_scene_frame(2);
    rendering().render();
    // Each phase goes through the whole chain before the next one starts: both begins, both
    // frame_begins, and so on, with B first every time. B is handed a stream too, but an empty
    // one, while A reads back the 0 stored when it was asked.
    const std::vector<std::string> expected = {
        "B:begin+services+empty", "A:begin+services+settings0", "B:frame_begin2", "A:frame_begin2",
        "render2", "B:frame_ready2", "A:frame_ready2", "B:apply2",
        "A:apply2", "B:finish", "A:finish", "B:released",
        "A:released"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(hook_frame, 2);
    ref_ptr<stream_interface> a(rendering().get_effector_stream(0x100));
    EXPECT_TRUE(a);
    EXPECT_EQ(rendering().get_effector_stream(0x200), nullptr) << "a chain position makes no settings stream";
}

TEST_F(HostCoreRender, HostRenderBeginsOnceAndFinishesOnce) {
    add_effector("A", 0x100);
    rendering().set_chain({0x100});
    rendering().set_image_size(8, 8);
    std::vector<int> frames;
    host->on_render_frame = [&](int f) { frames.push_back(f); };
    // Both ends are included, so frames 1, 2 and 3 are rendered. Begin and finish enclose the
    // whole range, and the effector is released once after the last frame.
    rendering().host_render(1, 3);
    const std::vector<std::string> expected = {
        "A:begin+services+empty", "A:frame_begin1", "A:frame_ready1", "A:apply1", "A:frame_begin2", "A:frame_ready2",
        "A:apply2", "A:frame_begin3", "A:frame_ready3", "A:apply3", "A:finish", "A:released"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(scene().current_frame_number(), 3);
    // Frames count from 0, so the frame count itself is one past the last frame and the range is
    // refused.
    EXPECT_THROW(rendering().host_render(2, scene().get_frame_count()), host_error);
}

TEST_F(HostCoreRender, AThrowingEffectorBecomesAHostErrorAndIsReleased) {
    add_effector("bad", 0x300, true);
    rendering().set_chain({0x300, 0});
    rendering().set_image_size(8, 8);
    EXPECT_THROW(tolvex::platform::host_call([&] { rendering().render(); }), host_error);
    ASSERT_FALSE(log.calls.empty());
    // The release must be the last thing logged even though apply threw, so the error path has to
    // give up the effector as well.
    EXPECT_EQ(log.calls.back(), "bad:released");
}

TEST_F(HostCoreRender, ChainPositionsOutsideTheChainThrow) {
    // The chain the fixture starts with has ten positions, so 0 to 9 are valid; 10 and -1 lie just
    // outside.
    EXPECT_EQ(rendering().count_effectors(), 10);
    EXPECT_THROW(tolvex::platform::host_call([&] { return rendering().get_effector_plugin_id(10); }), host_error);
    EXPECT_THROW(tolvex::platform::host_call([&] { return rendering().get_effector_plugin_id(-1); }), host_error);
    EXPECT_THROW(tolvex::platform::host_call([&] { rendering().set_effector_plugin_id(10, 1); }), host_error);
    rendering().set_effector_plugin_id(9, 0x55);
    EXPECT_EQ(rendering().get_effector_plugin_id(9), 0x55);
}

TEST_F(HostCoreRender, BuiltInSharpenChangesTheImageWindow) {
    rendering().set_image_size(40, 30);
    rendering().render();
    // The image without effectors, against which the sharpened one of the same size and frame is
    // compared.
    auto plain = pixels();
    rendering().set_chain({sharpen_plugin_id});
    rendering().render();
    EXPECT_FALSE(same(plain, pixels()));

    ref_ptr<plugin_module_interface> module(host->get_plugin_module(0));
    ASSERT_TRUE(module);
    ASSERT_EQ(module->count_interfaces(effector_iid), 1);
    EXPECT_EQ(module->get_interface_id(effector_iid, 0), sharpen_plugin_id);
    char name[64] = {};
    ASSERT_TRUE(module->get_interface_name(effector_iid, 0, name, sizeof name));
    EXPECT_STREQ(name, "Sharpen (built-in)");
    // The built-in module is the only one here, and an index past the end answers null instead of
    // throwing.
    EXPECT_EQ(host->get_plugin_module(1), nullptr);
}

TEST_F(HostCoreRender, StepwiseRenderingGivesTheSameImage) {
    rendering().set_image_size(16, 16);
    rendering().render();
    auto whole = pixels();
    ref_ptr<image_interface> image(rendering().get_image_interface());
    std::vector<pixel_rgba> zero(256, pixel_rgba{0, 0, 0, 0});
    // Wipes the first result. Otherwise the comparison at the end would pass even if the steps
    // drew nothing.
    image->set_pixel_block({0, 0, 16, 16}, zero.data());
    rendering().start_rendering();
    // The condition does the work: each call renders one more part and answers true when nothing
    // is left, so the body stays empty.
    while (!rendering().rendering_step()) {
    }
    rendering().finish_rendering();
    EXPECT_TRUE(same(whole, pixels()));
}

TEST_F(HostCoreRender, MovieThatCannotBeMadeAnswersFalseWithAMessage) {
    int e1 = -1, e2 = -1;
    std::string path = folder + "no-such-folder" + tolvex::platform::path_separator + "movie.mov";
    EXPECT_FALSE(rendering().begin_movie(path.c_str(), true, movie_codec_animation, 32, 30, 30, e1, e2));
    ASSERT_FALSE(io.messages().empty());
    EXPECT_NE(io.messages().back().find("movie"), std::string::npos);
    // With no movie open, adding a frame and ending must not throw, so a caller may go on after
    // begin_movie answered false.
    EXPECT_NO_THROW(rendering().add_movie_frame());
    EXPECT_NO_THROW(rendering().end_movie());
}

namespace {
// Opens a dialog from inside begin, where no answer has been queued. It uses the settings stream
// without a check and so relies on the host passing one.
class asking_effector : public implements<effector_interface> {
public:
    void effector_begin(render_object_interface*, stream_interface* settings) override {
        ref_ptr<dialog_interface> d(settings->create_dialog(0));
        d->set_title("Effector options");
        d->ask();
    }
};
} // namespace

TEST_F(HostCoreRender, AMissingAnswerInsideAnEffectorEndsTheRunWithItsStatus) {
    host->plugins().register_factory(effector_iid, 0x400, "asking", []() -> unknown_interface* {
        auto* e = new asking_effector;
        e->AddRef();
        return e;
    });
    rendering().set_chain({0x400});
    // Caught by hand because the status and the text are checked too. Unlike the runtime_error of
    // the throwing effector, this exception must come through the render with its own type and not
    // as a host_error.
    try {
        rendering().render();
        FAIL() << "the render went on without an answer";
    } catch (const missing_answer& m) {
        EXPECT_EQ(m.exit_status, 2);
        EXPECT_EQ(m.text, "unexpected dialog: Effector options");
    }
}

TEST_F(HostCoreRender, MovieGetsEveryFrameOfTheImageWindow) {
    rendering().set_image_size(32, 24);
    std::string path = folder + "movie.mov";
    int e1 = 0, e2 = 0;
    ASSERT_TRUE(rendering().begin_movie(path.c_str(), true, movie_codec_animation, 32, 24, 24, e1, e2));
    for (int f = 0; f < 3; ++f) {
        scene().set_scene_frame(static_cast<float>(f));
        rendering().render();
        rendering().add_movie_frame();
    }
    // Counted before end_movie, while the movie is still open.
    EXPECT_EQ(rendering().movie_frames(), 3);
    rendering().end_movie();
    EXPECT_FALSE(rendering().movie_open());
    std::error_code ec;
    // On failure this overload of file_size returns the largest value of its type, which would
    // pass as "greater than 0". Only the check of ec after it catches a missing file.
    EXPECT_GT(std::filesystem::file_size(path, ec), 0u);
    EXPECT_FALSE(ec);
}

// Until the new movie is finished the previous one stays as it was: a host killed meanwhile
// leaves it playable. Then the new one takes its place and no temporary stays behind.
TEST_F(HostCoreRender, APreviousMovieStaysWholeUntilTheNewOneIsFinished) {
    rendering().set_image_size(8, 6);
    const std::string path = folder + "clip.mov";
    const std::string previous = "a playable movie";
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the movie begins.
    std::ofstream(path, std::ios::binary) << previous;
    int e1 = 0, e2 = 0;
    ASSERT_TRUE(rendering().begin_movie(path.c_str(), true, movie_codec_animation, 32, 24, 24, e1, e2));
    rendering().render();
    rendering().add_movie_frame();
    // Opens the file anew on each call and reads it in binary, so it shows what is on disk at that
    // moment. A missing file reads as an empty string.
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(path), previous);
    rendering().end_movie();
    EXPECT_NE(bytes(path), previous);
    EXPECT_GT(bytes(path).size(), previous.size());
    // The search covers the full path of each entry, so the test folder's own name must not
    // contain ".tmp" either.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}
