// The records stored in the scene and the "preference" dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/controller_settings.h"
#include "settings/records.h"
#include "settings/work_paths.h"
#include "unit/support/settings_fakes.h"

using namespace tolvex;
using settings_test::primitive;

namespace {

// A primitive is a type tag plus 32 raw bits, so a signed value is held as its two's complement:
// I(-15) carries 0xFFFFFFF1. Comparing two vectors of primitives therefore checks the kind, the
// bits and the order of everything written.
primitive I(int32_t v) { return {'i', static_cast<uint32_t>(v)}; }
primitive B(uint8_t v) { return {'b', v}; }
primitive F(float v) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the number, so 2.25f becomes 0x40100000 and a
    // float matches only when it is stored bit for bit.
    std::memcpy(&bits, &v, sizeof bits);
    return {'f', bits};
}
// Taking the array by reference keeps its length in the type, so the loop emits path_size
// primitives, the terminator and whatever follows it included. A text in a record has a fixed
// size, however short the string in it is.
void add_text(std::vector<primitive>& out, const char (&text)[path_size]) {
    for (char c : text) out.push_back(B(static_cast<uint8_t>(c)));
}

// A settings block with a distinct value in every field.
settings_block sample_block() {
    settings_block b;
    b.mode = 1;
    b.object = true;
    b.time_code = false;
    b.drop_frame = true;
    b.auto_scaling = false;
    b.rows = 11;
    b.leading_frames = 12;
    b.total_frames = 13;
    b.trailing_frames = 14;
    // Negative on purpose: the sign has to survive the trip through the unsigned bits of a
    // primitive.
    b.start_frame = -15;
    b.end_frame = 16;
    b.unlabelled_setting = 17;
    b.step = 2.25f;
    b.frame_rate = 18;
    return b;
}

// Appends the 14 primitives of a settings block in stored order: mode, four flags as single bytes,
// seven integers, step, frame rate. Both record layouts use it, so a change to the order here
// changes what is expected of both.
void add_block(std::vector<primitive>& out, const settings_block& b) {
    out.push_back(I(b.mode));
    for (bool v : {b.object, b.time_code, b.drop_frame, b.auto_scaling}) out.push_back(B(v));
    for (int32_t v : {b.rows, b.leading_frames, b.total_frames, b.trailing_frames, b.start_frame, b.end_frame,
                      b.unlabelled_setting})
        out.push_back(I(v));
    out.push_back(F(b.step));
    out.push_back(I(b.frame_rate));
}

effector_selection_record sample_effector_record() {
    effector_selection_record r;
    for (int i = 0; i < slot_count; ++i) {
        // Positions run from 1 to 10 and plugin ids from 0x1000 to 0x1009, so a value read from
        // the wrong array or a neighbouring slot shows at once.
        r.slot_position[i] = i + 1;
        r.slot_plugin_id[i] = 0x1000 + i;
    }
    r.settings = sample_block();
    // Not zero, because the layout expects 0 at this place whatever the record holds. The bytes of
    // 0xAB in reserved_bytes serve the same check for the 32 zeros at the end.
    r.reserved = 55;
    r.specify_work_folder = true;
    r.save_image_files = false;
    r.specify_movie_file = true;
    std::memset(r.record_folder, 'T', sizeof r.record_folder); // bytes after the terminator too
    // Six bytes are the five characters of the path and its terminator; the rest of the array
    // keeps its 'T' filling.
    std::memcpy(r.record_folder, "C:\\x\\", 6);
    // Reading forces a terminator into the last byte of a text, so the sample must already end
    // with one for the round trip to match byte for byte.
    r.record_folder[path_size - 1] = '\0';
    std::memset(r.reserved_bytes, 0xAB, sizeof r.reserved_bytes);
    return r;
}

section_settings_record sample_section_record() {
    section_settings_record r;
    std::memset(r.work_folder, 'W', sizeof r.work_folder);
    std::memcpy(r.work_folder, "D:\\w\\", 6);
    r.work_folder[path_size - 1] = '\0';
    copy_text(r.movie_file, "D:\\w\\clip.mov");
    r.settings = sample_block();
    // Also not zero, so that the 0 in the expected layout can't have come from the record.
    r.reserved = 99;
    r.specify_work_folder = true;
    r.save_image_files = true;
    r.specify_movie_file = false;
    return r;
}

// Builds the expected stream independently of the writer: version 103, 10 positions, 10 ids, the
// block of 14, a zero, three flags, 260 text bytes and 32 zeros. That makes 1 + 10 + 10 + 14 + 1 +
// 3 + 260 + 32 = 331 primitives.
std::vector<primitive> effector_layout(const effector_selection_record& r) {
    std::vector<primitive> out{I(103)};
    for (int32_t v : r.slot_position) out.push_back(I(v));
    for (int32_t v : r.slot_plugin_id) out.push_back(I(v));
    add_block(out, r.settings);
    out.push_back(I(0));
    for (bool v : {r.specify_work_folder, r.save_image_files, r.specify_movie_file}) out.push_back(B(v));
    add_text(out, r.record_folder);
    for (int i = 0; i < 32; ++i) out.push_back(B(0));
    return out;
}

// Here the two texts come before the settings block, unlike in the effector record, and no zero
// bytes follow the flags: 1 + 260 + 260 + 14 + 1 + 3 = 539 primitives.
std::vector<primitive> section_layout(const section_settings_record& r) {
    std::vector<primitive> out{I(103)};
    add_text(out, r.work_folder);
    add_text(out, r.movie_file);
    add_block(out, r.settings);
    out.push_back(I(0));
    for (bool v : {r.specify_work_folder, r.save_image_files, r.specify_movie_file}) out.push_back(B(v));
    return out;
}

class SettingsRecords : public ::testing::Test {
protected:
    void SetUp() override {
        host.scene = &scene;
        host_app = &host;
        copy_text(base_work_folder, "BASE");
    }
    // Runs after each test body while the fakes are still alive, so every stream, dialog and
    // animation reference taken during the test must have been released by then, on the failure
    // paths too.
    void TearDown() override {
        EXPECT_EQ(scene.stream_refs(), 0);
        EXPECT_EQ(host.dialog_refs(), 0);
        EXPECT_EQ(scene.animation.references(), 0);
    }
    settings_test::settings_globals globals;
    settings_test::fake_host host;
    // Declared after host because it is built with host's address; members are constructed in
    // declaration order.
    settings_test::fake_scene scene{&host};
};

TEST_F(SettingsRecords, EffectorRecordLayout) {
    effector_selection_record r = sample_effector_record();
    bool two;
    std::memset(&two, 2, 1); // a bool holding 2 in memory
    // Copying the byte puts a 2 into the flag, which an assignment would turn into 1. The writer
    // has to store it as 1, which is why the flag is set to true before the expected layout is
    // built.
    std::memcpy(&r.save_image_files, &two, 1);
    write_effector_record(&scene, r);
    // Stops the test if the stream is missing; indexing the map would otherwise insert a null
    // pointer and the next line would follow it.
    ASSERT_TRUE(scene.streams.count(0x4200020b));
    const auto& stored = scene.streams[0x4200020b]->content;
    r.save_image_files = true;
    EXPECT_EQ(stored, effector_layout(r));
    EXPECT_EQ(stored.size(), 331u);
}

TEST_F(SettingsRecords, SectionRecordLayout) {
    section_settings_record r = sample_section_record();
    // The stream id is the base plus the section's number, so section 4 lands on 0x42000209. The
    // literal ids in the layout tests pin the numbers that stored scenes depend on.
    EXPECT_TRUE(write_section_record(&scene, r, section_record_id_base + 4));
    ASSERT_TRUE(scene.streams.count(0x42000209));
    EXPECT_EQ(scene.streams[0x42000209]->content, section_layout(r));
    EXPECT_EQ(scene.streams[0x42000209]->content.size(), 539u);
}

TEST_F(SettingsRecords, RewritingReplacesFromTheStart) {
    section_settings_record r = sample_section_record();
    write_section_record(&scene, r, section_record_id_base);
    r.settings.rows = 77;
    write_section_record(&scene, r, section_record_id_base);
    // Had the second write been appended, the stream would hold 1078 primitives instead of 539.
    EXPECT_EQ(scene.streams[section_record_id_base]->content, section_layout(r));

    // an existing longer stream is cut to the record
    auto& eff = scene.streams[effector_record_id];
    eff = std::make_unique<settings_test::fake_stream>(&host);
    eff->content.assign(500, I(1));
    // Leaves the stream positioned at its end, so the writer must go back to the start as well as
    // cut the 500 primitives down to 331.
    eff->position = 500;
    write_effector_record(&scene, sample_effector_record());
    EXPECT_EQ(eff->content, effector_layout(sample_effector_record()));
}

TEST_F(SettingsRecords, RoundTripKeepsEveryByte) {
    const effector_selection_record e = sample_effector_record();
    write_effector_record(&scene, e);
    // Starts from initial values that differ from the sample, such as the folder "BASE", so a
    // field the reader skips can't match by accident.
    effector_selection_record e2 = initial_effector_record(&scene);
    EXPECT_TRUE(read_effector_record(&scene, e2));
    EXPECT_EQ(effector_layout(e2), effector_layout(e));
    // Compares the whole array, since a string comparison would stop at the terminator and miss
    // the 'T' bytes after it.
    EXPECT_EQ(std::memcmp(e2.record_folder, e.record_folder, path_size), 0);
    // The sample held 55, but the stream carries 0 in its place.
    EXPECT_EQ(e2.reserved, 0);

    const section_settings_record s = sample_section_record();
    write_section_record(&scene, s, section_record_id_base + 2);
    section_settings_record s2;
    EXPECT_TRUE(read_section_record(&scene, s2, section_record_id_base + 2));
    EXPECT_EQ(section_layout(s2), section_layout(s));
    EXPECT_EQ(std::memcmp(s2.work_folder, s.work_folder, path_size), 0);
}

TEST_F(SettingsRecords, AnyVersionIsReadInTheSameLayout) {
    write_section_record(&scene, sample_section_record(), section_record_id_base);
    // Replaces the leading version 103. The reader consumes this number without rejecting the
    // record or choosing another layout by it.
    scene.streams[section_record_id_base]->content[0] = I(7);
    section_settings_record s;
    EXPECT_TRUE(read_section_record(&scene, s, section_record_id_base));
    EXPECT_EQ(s.settings.rows, 11);
    EXPECT_STREQ(s.movie_file, "D:\\w\\clip.mov");
}

TEST_F(SettingsRecords, AbsentRecordsKeepTheirValues) {
    // A stored effector record must not satisfy the read of a section that has none.
    write_effector_record(&scene, sample_effector_record());
    section_settings_record s;
    copy_text(s.work_folder, "keep");
    EXPECT_FALSE(read_section_record(&scene, s, section_record_id_base + 1));
    EXPECT_STREQ(s.work_folder, "keep");

    settings_test::fake_scene empty(&host);
    effector_selection_record e;
    e.slot_position[0] = 5;
    EXPECT_FALSE(read_effector_record(&empty, e));
    EXPECT_EQ(e.slot_position[0], 5);
    EXPECT_FALSE(read_effector_record(nullptr, e));
    EXPECT_FALSE(read_section_record(nullptr, s, section_record_id_base));
}

TEST_F(SettingsRecords, ShortEffectorRecordKeepsWhatWasRead) {
    write_effector_record(&scene, sample_effector_record());
    auto& content = scene.streams[effector_record_id]->content;
    // Leaves 16 primitives, so the stream ends in the middle of the plugin ids. The read still
    // reports success: ids 0 to 4 come from the stream, while id 5 and all later fields stay as
    // the caller initialised them.
    content.resize(1 + 10 + 5); // version, positions and five ids
    effector_selection_record e = initial_effector_record(&scene);
    EXPECT_TRUE(read_effector_record(&scene, e));
    EXPECT_EQ(e.slot_position[9], 10);
    EXPECT_EQ(e.slot_plugin_id[4], 0x1004);
    EXPECT_EQ(e.slot_plugin_id[5], 0);
    EXPECT_STREQ(e.record_folder, "BASE");
}

TEST_F(SettingsRecords, ShortSectionRecordKeepsTheWholeFieldsReadAndInitialValuesForTheRest) {
    // Primitives kept of the stored record: version, work folder (260), movie file (260), mode, four
    // flags, seven integers, step, frame rate, reserved, three flags.
    struct cut {
        // Lengths count primitives, not bytes. Each flag says whether that field is expected from
        // the stored record or from the initial one at the given length.
        size_t kept;
        bool work_folder, movie_file, mode, total_frames, frame_rate, specify_work_folder;
    } cuts[] = {
        {0, false, false, false, false, false, false},
        {1, false, false, false, false, false, false},
        {1 + 100, false, false, false, false, false, false}, // a text cut short is not taken
        {1 + 260, true, false, false, false, false, false},
        {1 + 520 + 1, true, true, true, false, false, false},
        {1 + 520 + 1 + 4 + 3, true, true, true, true, false, false},
        {1 + 520 + 1 + 4 + 7 + 1 + 1 + 1 + 1, true, true, true, true, true, true},
    };
    const section_settings_record stored = sample_section_record();
    const section_settings_record initial = initial_section_record(&scene, 3);
    for (const cut& c : cuts) {
        SCOPED_TRACE(c.kept);
        // Written afresh in each round, because the previous round cut the stream short.
        write_section_record(&scene, stored, section_record_id_base + 3);
        scene.streams[section_record_id_base + 3]->content.resize(c.kept);
        section_settings_record s = initial;
        // Even with nothing kept the result is true: a stream that exists counts as a record, and
        // only an absent one gives false.
        EXPECT_TRUE(read_section_record(&scene, s, section_record_id_base + 3));
        EXPECT_STREQ(s.work_folder, (c.work_folder ? stored : initial).work_folder);
        EXPECT_STREQ(s.movie_file, (c.movie_file ? stored : initial).movie_file);
        EXPECT_EQ(s.settings.mode, (c.mode ? stored : initial).settings.mode);
        // With three integers kept, rows, leading_frames and total_frames are read, so
        // total_frames is the last one taken from the stream.
        EXPECT_EQ(s.settings.total_frames, (c.total_frames ? stored : initial).settings.total_frames);
        EXPECT_EQ(s.settings.frame_rate, (c.frame_rate ? stored : initial).settings.frame_rate);
        EXPECT_EQ(s.specify_work_folder, (c.specify_work_folder ? stored : initial).specify_work_folder);
        // The longest cut keeps 537 of 539 primitives and ends at specify_work_folder, so this
        // last flag is never reached.
        EXPECT_EQ(s.specify_movie_file, initial.specify_movie_file);
        // section_record must give the same result as reading over the initial values by hand, a
        // partly stored record included.
        const section_settings_record through_operations = section_record(&scene, 3);
        EXPECT_STREQ(through_operations.work_folder, s.work_folder);
        EXPECT_EQ(through_operations.settings.mode, s.settings.mode);
    }
}

TEST_F(SettingsRecords, StoredTextsAreTerminatedOnReading) {
    write_section_record(&scene, sample_section_record(), section_record_id_base);
    auto& content = scene.streams[section_record_id_base]->content;
    // Index 0 is the version, so 1 to 520 covers both texts and leaves no terminator in either.
    // Reading has to supply one in the last byte, which gives a length of 259.
    for (int i = 1; i <= 2 * path_size; ++i) content[i] = B('A');
    section_settings_record s;
    ASSERT_TRUE(read_section_record(&scene, s, section_record_id_base));
    EXPECT_EQ(std::strlen(s.work_folder), static_cast<size_t>(path_size - 1));
    EXPECT_EQ(std::strlen(s.movie_file), static_cast<size_t>(path_size - 1));
}

TEST_F(SettingsRecords, WriteFailures) {
    scene.refuse_streams = true;
    EXPECT_FALSE(write_section_record(&scene, sample_section_record(), section_record_id_base));
    write_effector_record(&scene, sample_effector_record()); // nothing to write to: nothing happens
    EXPECT_TRUE(scene.streams.empty());

    // an existing stream is used even when no new one could be made
    scene.streams[section_record_id_base] = std::make_unique<settings_test::fake_stream>(&host);
    EXPECT_TRUE(write_section_record(&scene, sample_section_record(), section_record_id_base));

    scene.streams[section_record_id_base]->fail_at = 100;
    // The earlier write already used this stream, so the count is reset to make the failure fall
    // within the next write.
    scene.streams[section_record_id_base]->operations = 0;
    EXPECT_FALSE(write_section_record(&scene, sample_section_record(), section_record_id_base));
    scene.streams[effector_record_id] = std::make_unique<settings_test::fake_stream>(&host);
    scene.streams[effector_record_id]->fail_at = 3;
    write_effector_record(&scene, sample_effector_record());
    // The effector writer returns no result, so what can be checked is that its failure, like that
    // of the section writer, shows the user no message.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SettingsRecords, InitialEffectorRecordTakesTheSceneAnimation) {
    effector_selection_record e = initial_effector_record(&scene);
    for (int i = 0; i < slot_count; ++i) EXPECT_FALSE(slot_holds_effector(e, i));
    EXPECT_EQ(e.settings.mode, 0);
    EXPECT_EQ(e.settings.rows, 2);
    EXPECT_EQ(e.settings.total_frames, 120);
    EXPECT_EQ(e.settings.step, 0.5f);
    EXPECT_TRUE(e.settings.time_code); // host 36081 allows the time code
    EXPECT_FALSE(e.specify_work_folder || e.save_image_files || e.specify_movie_file);
    EXPECT_STREQ(e.record_folder, "BASE");

    // Without an animation the settings come from a default settings_block, not from the values
    // filled in above: 300 total frames instead of 120.
    scene.has_animation = false;
    e = initial_effector_record(&scene);
    const settings_block defaults;
    EXPECT_EQ(e.settings.rows, defaults.rows);
    EXPECT_EQ(e.settings.total_frames, 300);
    EXPECT_EQ(e.settings.start_frame, -1);
    EXPECT_TRUE(e.settings.auto_scaling);
}

TEST_F(SettingsRecords, InitialSectionRecordFromTheControllerSettings) {
    init_work_paths("BASE/");
    // Parameters are keyed by their id in the controller dialog. Those not listed here count as
    // not kept, which is why leading_frames below still comes from the scene.
    auto& kept = host.kept[controller_settings_id];
    kept[1] = {true, 1, {}};  // animation
    kept[6] = {true, 9, {}};  // rows
    kept[18] = {true, 1, {}}; // save image files
    kept[19] = {true, 1, {}}; // specify movie file
    kept[22] = {true, 1, {}}; // specify work folder
    kept[24] = {true, 0, "E:/defaults/"};
    section_settings_record s = initial_section_record(&scene, 2);
    EXPECT_EQ(s.settings.mode, 1);
    EXPECT_EQ(s.settings.rows, 9);
    EXPECT_EQ(s.settings.leading_frames, 3); // from the scene
    EXPECT_TRUE(s.save_image_files);
    EXPECT_TRUE(s.specify_movie_file);
    EXPECT_FALSE(s.specify_work_folder); // never set, even when the dialog has it ticked
    EXPECT_STREQ(s.work_folder, "E:/defaults/");
    EXPECT_STREQ(s.movie_file, "BASE/QUENBRIXEL_Eff2.mov");
    // Without a section number there is nothing to build the file name from, so it stays empty;
    // with section 2 the name ends in that number.
    EXPECT_STREQ(initial_section_record(&scene).movie_file, "");

    // a section without a stored record reads as its initial values
    section_settings_record r = section_record(&scene, 2);
    EXPECT_EQ(section_layout(r), section_layout(s));
    EXPECT_STREQ(r.movie_file, "BASE/QUENBRIXEL_Eff2.mov");
    write_section_record(&scene, sample_section_record(), section_record_id_base + 2);
    // Once a record is stored it wins over the controller settings, which are still in place here.
    EXPECT_EQ(section_layout(section_record(&scene, 2)), section_layout(sample_section_record()));
}

TEST_F(SettingsRecords, PreferenceKeepsTheLayoutMode) {
    // Nothing is kept yet, so the mode reads as 0.
    read_preference();
    EXPECT_EQ(wide_mode, 0);
    ASSERT_FALSE(host.dialogs.empty());
    EXPECT_EQ(host.dialogs.back()->dialog_id, window_plugin_id);
    EXPECT_EQ(host.dialogs.back()->title, "preference");
    // The order of the items fixes their index: the version is parameter 0 and the mode parameter
    // 1, as the kept values below are addressed.
    EXPECT_EQ(host.dialogs.back()->items[0].second, "_version_");
    EXPECT_EQ(host.dialogs.back()->items[1].second, "wide_mode");

    wide_mode = 3;
    write_preference();
    EXPECT_EQ(host.kept[window_plugin_id][0].number, 103);
    EXPECT_EQ(host.kept[window_plugin_id][1].number, 3);
    EXPECT_EQ(host.dialogs.back()->also[1].number, 3);
    EXPECT_EQ(host.dialogs.back()->also[0].number, 103);
    // Cleared first, so that the 3 can only come from the kept value.
    wide_mode = 0;
    read_preference();
    EXPECT_EQ(wide_mode, 3);

    host.kept[window_plugin_id][1].number = 9; // not a layout mode
    read_preference();
    // An unknown mode gives 0; it neither passes through as 9 nor leaves the previous 3 in place.
    EXPECT_EQ(wide_mode, 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SettingsRecords, PreferenceErrors) {
    host.kept[window_plugin_id][1] = {true, 2, {}};
    // Makes fetching the mode itself fail, so neither the kept 2 nor the earlier 3 may survive.
    host.failing_gets = {1};
    wide_mode = 3;
    read_preference();
    EXPECT_EQ(wide_mode, 0); // nothing read before the error

    host.failing_gets.clear();
    for (int failing : {0, 1}) {
        host.failing_sets = {failing};
        host.messages.clear();
        wide_mode = 1;
        write_preference();
        ASSERT_EQ(host.messages.size(), 1u);
        // The message counts parameters from 1, so a failure at index 0 is reported as id 1 and
        // one at index 1 as id 2. Each failed save gives exactly one message.
        EXPECT_EQ(host.messages[0], "SavePara error at parameter id = " + std::to_string(failing + 1));
    }
    // The global stays null after this test; SetUp points it at the fresh fake host before the
    // next one.
    host_app = nullptr;
    read_preference(); // no host: nothing happens
    write_preference();
}

} // namespace
