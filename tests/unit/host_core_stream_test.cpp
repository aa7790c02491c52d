/*
 * Pins down the attribute streams that plug-ins read and write: their byte layout, what a rewrite
 * does to old content, how a short read fails, and the host services reachable through them.
 * Streams come from the fixture's scene under an attribute id. Reading and writing share one
 * position, so a test rewinds between the two.
 */
#include <gtest/gtest.h>

#include "unit/support/host_core_fixture.h"
#include "platform/host_boundary.h"

using namespace reference_host;
using host_core_test::host_fixture;

using HostCoreStream = host_fixture;

namespace {
// The reads as a plug-in makes them: a short read is a host error.
int32_t read_int(stream_interface* s) { return tolvex::platform::host_call([s] { return s->read_int(); }); }
uint8_t read_byte(stream_interface* s) { return tolvex::platform::host_call([s] { return s->read_byte(); }); }
float read_float(stream_interface* s) { return tolvex::platform::host_call([s] { return s->read_float(); }); }
} // namespace

TEST_F(HostCoreStream, ValuesAreLittleEndianAndReadBackInOrder) {
    ref_ptr<stream_interface> s(scene().create_attribute_stream(0x1234));
    ASSERT_TRUE(s);
    s->write_int(0x01020304);
    s->write_byte(0xAB);
    s->write_float(1.5f);
    s->write_int(-2);
    auto* impl = static_cast<stream_impl*>(s.get());
    // 1.5f is 0x3FC00000 and -2 is 0xFFFFFFFE, each stored lowest byte first. The single byte is
    // followed directly by the float, without padding, which makes 4 + 1 + 4 + 4 = 13 bytes.
    const std::vector<uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 0xAB, 0x00, 0x00, 0xC0, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(impl->content(), expected);
    s->rewind();
    EXPECT_EQ(read_int(s.get()), 0x01020304);
    EXPECT_EQ(read_byte(s.get()), 0xAB);
    EXPECT_EQ(read_float(s.get()), 1.5f);
    EXPECT_EQ(read_int(s.get()), -2);
    EXPECT_TRUE(scene().get_modified());
}

TEST_F(HostCoreStream, WritingFromTheStartReplacesTheContent) {
    ref_ptr<stream_interface> s(scene().create_attribute_stream(7));
    for (int i = 0; i < 10; ++i) s->write_int(i);
    // Rewinding alone discards nothing, as the second rewind below shows; it is the write at the
    // start that drops the old 40 bytes and leaves 4.
    s->rewind();
    s->write_int(42);
    s->rewind();
    EXPECT_EQ(read_int(s.get()), 42);
    EXPECT_THROW(read_int(s.get()), host_error) << "the old content after the rewrite must be gone";
    EXPECT_EQ(static_cast<stream_impl*>(s.get())->content().size(), 4u);

    // The same stream is found again under its id, with the new content.
    ref_ptr<stream_interface> again(scene().get_attribute_stream(7));
    ASSERT_EQ(again.get(), s.get());
    // An id without a stream gives null, not an exception.
    EXPECT_EQ(scene().get_attribute_stream(8), nullptr);
}

TEST_F(HostCoreStream, ReadingPastTheEndThrowsForEveryKind) {
    ref_ptr<stream_interface> s(scene().create_attribute_stream(9));
    // Three bytes are one short of an int or a float, yet enough for three single reads. The
    // rewinds put the position back after a failed read, so each check starts from the first byte.
    s->write_byte(1);
    s->write_byte(2);
    s->write_byte(3);
    s->rewind();
    EXPECT_THROW(read_int(s.get()), host_error);
    s->rewind();
    EXPECT_THROW(read_float(s.get()), host_error);
    s->rewind();
    EXPECT_EQ(read_byte(s.get()), 1);
    EXPECT_EQ(read_byte(s.get()), 2);
    EXPECT_EQ(read_byte(s.get()), 3);
    EXPECT_THROW(read_byte(s.get()), host_error);
    ref_ptr<stream_interface> empty(scene().create_attribute_stream(10));
    EXPECT_THROW(read_byte(empty.get()), host_error);
}

TEST_F(HostCoreStream, StreamsAnswerTheServiceOperationsOfTheirHost) {
    // Set on the host and read back through the stream, which has to pass on its host's state.
    host->set_version(36081);
    host->set_japanese_mode(true);
    ref_ptr<stream_interface> s(scene().create_attribute_stream(11));
    EXPECT_EQ(s->get_version(), 36081);
    EXPECT_TRUE(s->is_japanese_mode());
    ref_ptr<scene_interface> sc(s->get_scene_interface());
    EXPECT_EQ(sc.get(), host->scene());
    s->message("from the stream");
    ASSERT_FALSE(io.messages().empty());
    EXPECT_EQ(io.messages().back(), "from the stream");
    ref_ptr<dialog_interface> d(s->create_dialog(0));
    EXPECT_TRUE(d);
}
