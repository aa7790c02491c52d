// The section record the host writes into a scene, read by the controller, and the controller's
// record rewritten by the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/section_record.h"
#include "settings/records.h"
#include "unit/support/host_core_fixture.h"

using host_core_test::host_fixture;

using HostCoreSectionRecord = host_fixture;

namespace {

// A distinct value in every field.
reference_host::section_record sample_record() {
    // Flags cannot all differ, so neighbouring ones alternate and a shift by one shows. The
    // negative start frame checks the sign, and 2.25 is exact in a float, so it can be compared
    // with plain equality.
    reference_host::section_record r;
    r.work_folder = "D:\\work\\kept\\";
    r.movie_file = "E:\\movies\\section.mov";
    r.mode = 1;
    r.object = true;
    r.time_code = false;
    r.drop_frame = true;
    r.auto_scaling = false;
    r.rows = 11;
    r.leading_frames = 12;
    r.total_frames = 13;
    r.trailing_frames = 14;
    r.start_frame = -15;
    r.end_frame = 16;
    r.unlabelled_setting = 17;
    r.step = 2.25f;
    r.frame_rate = 18;
    r.specify_work_folder = true;
    r.save_image_files = false;
    r.specify_movie_file = true;
    return r;
}

// The host and the controller have separate record types, and this comparison ties them together
// field by field. A field added to both needs a line here, or a disagreement about it goes
// unnoticed.
void expect_same(const reference_host::section_record& h, const tolvex::section_settings_record& c) {
    EXPECT_EQ(h.work_folder, c.work_folder);
    EXPECT_EQ(h.movie_file, c.movie_file);
    const tolvex::settings_block& b = c.settings;
    EXPECT_EQ(h.mode, b.mode);
    EXPECT_EQ(h.object, b.object);
    EXPECT_EQ(h.time_code, b.time_code);
    EXPECT_EQ(h.drop_frame, b.drop_frame);
    EXPECT_EQ(h.auto_scaling, b.auto_scaling);
    EXPECT_EQ(h.rows, b.rows);
    EXPECT_EQ(h.leading_frames, b.leading_frames);
    EXPECT_EQ(h.total_frames, b.total_frames);
    EXPECT_EQ(h.trailing_frames, b.trailing_frames);
    EXPECT_EQ(h.start_frame, b.start_frame);
    EXPECT_EQ(h.end_frame, b.end_frame);
    EXPECT_EQ(h.unlabelled_setting, b.unlabelled_setting);
    EXPECT_EQ(h.step, b.step);
    EXPECT_EQ(h.frame_rate, b.frame_rate);
    EXPECT_EQ(h.specify_work_folder, c.specify_work_folder);
    EXPECT_EQ(h.save_image_files, c.save_image_files);
    EXPECT_EQ(h.specify_movie_file, c.specify_movie_file);
}

} // namespace

// The host addresses a record by section number and the controller by attribute id. The id is
// 0x42000205 plus the section, so section 3 is found under 0x42000208 and section 2 would be under
// 0x42000207.
TEST_F(HostCoreSectionRecord, TheControllerReadsEveryFieldTheHostWrites) {
    const reference_host::section_record written = sample_record();
    ASSERT_TRUE(reference_host::write_section_record(scene(), 3, written));
    const auto& content = scene().attribute_streams().at(0x42000208)->content();
    EXPECT_EQ(content.size(), reference_host::section_record_size);

    tolvex::section_settings_record read;
    ASSERT_TRUE(tolvex::read_section_record(&scene(), read, 0x42000208));
    expect_same(written, read);
    tolvex::section_settings_record other;
    EXPECT_FALSE(tolvex::read_section_record(&scene(), other, 0x42000207)) << "only section 3 has a record";
}

// The other direction: the controller writes, the host reads, changes one field and writes back,
// and the controller must see that change with the rest intact.
TEST_F(HostCoreSectionRecord, ARewriteKeepsWhatTheControllerStored) {
    tolvex::section_settings_record stored;
    const reference_host::section_record sample = sample_record();
    // The controller keeps paths in fixed character arrays, so strcpy relies on the sample paths
    // being short enough.
    std::strcpy(stored.work_folder, sample.work_folder.c_str());
    std::strcpy(stored.movie_file, sample.movie_file.c_str());
    // Filled by position: the values must stay in the order in which settings_block declares its
    // fields.
    stored.settings = tolvex::settings_block{1, true, false, true, false, 11, 12, 13, 14, -15, 16, 17, 2.25f, 18};
    stored.specify_work_folder = true;
    stored.specify_movie_file = true;
    ASSERT_TRUE(tolvex::write_section_record(&scene(), stored, 0x42000206));

    reference_host::section_record record;
    ASSERT_TRUE(reference_host::read_section_record(scene(), 1, record));
    expect_same(record, stored);
    // The new path is shorter than the old one, 12 characters against 21, so remains of the old
    // text would show if the field were not ended properly.
    record.movie_file = "F:\\other.mov";
    ASSERT_TRUE(reference_host::write_section_record(scene(), 1, record));

    tolvex::section_settings_record again;
    ASSERT_TRUE(tolvex::read_section_record(&scene(), again, 0x42000206));
    EXPECT_STREQ(again.movie_file, "F:\\other.mov");
    expect_same(record, again);
    EXPECT_EQ(scene().attribute_streams().at(0x42000206)->content().size(), reference_host::section_record_size)
        << "the rewrite replaces the record from its start";
}

// Both refusals are reported by the return value, not by an exception.
TEST_F(HostCoreSectionRecord, ATooShortRecordOrALongPathIsRefused) {
    ref_ptr<stream_interface> s(scene().create_attribute_stream(0x42000205));
    // Four bytes make a stream that exists but ends long before a full record does.
    s->write_int(103);
    reference_host::section_record record;
    EXPECT_FALSE(reference_host::read_section_record(scene(), 0, record));
    EXPECT_FALSE(reference_host::read_section_record(scene(), 2, record)) << "no record at all";

    record = sample_record();
    // The text field must also hold the terminator, so a path of exactly section_record_text_size
    // characters is one too long, and one character less is the longest that fits.
    record.movie_file.assign(reference_host::section_record_text_size, 'm');
    EXPECT_FALSE(reference_host::write_section_record(scene(), 4, record));
    // Section 4 belongs to 0x42000209. The length must be checked before the stream is created, or
    // a refused write would leave an empty stream in the scene.
    EXPECT_EQ(scene().attribute_streams().count(0x42000209), 0u) << "nothing is written for a path that does not fit";
    record.movie_file.resize(reference_host::section_record_text_size - 1);
    EXPECT_TRUE(reference_host::write_section_record(scene(), 4, record));
}
