// The registry's lists: growth in host memory, text cutting, the free zeroed entry, failed
// growth, file-name comparison, identity records, the identity table and sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "registry/pb_id.h"
#include "registry/pb_obj.h"
#include "unit/support/test_host.h"

using namespace tolvex;
using test_support::test_host;

namespace {

// Checks raw bytes up to n, so leftovers behind a text's terminator count too, which a string
// comparison would miss. With n = 0 it returns true.
bool all_zero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// Typed view of the list's buffer, so that + steps by whole entries. Fetch it again after an add,
// because growth can replace the block.
const text_entry* entries(const pb_Obj& list) { return static_cast<const text_entry*>(list.buffer); }

// The inner scope ends the list before the last two checks, so they see what its destructor gave
// back. The host has to outlive the list for that.
TEST(RegistryPbObj, starts_with_64_zeroed_entries_from_the_host_and_gives_them_back) {
    test_host host;
    {
        pb_Obj list(&host);
        EXPECT_EQ(list.get_count(), 0u);
        EXPECT_EQ(list.capacity, 64u);
        EXPECT_EQ(list.host_app, &host);
        ASSERT_NE(list.buffer, nullptr);
        EXPECT_EQ(host.live_blocks(), 1u);
        EXPECT_TRUE(all_zero(list.buffer, 64 * sizeof(text_entry)));
        EXPECT_EQ(list.find_text("a.dll"), -1);
    }
    EXPECT_EQ(host.live_blocks(), 0u);
    EXPECT_EQ(host.foreign_frees, 0);
}

// The list keeps one zeroed entry free behind the last used one. With 63 of 64 used, the 64th add
// takes that free entry, so the same add has to grow the list: count 64, capacity 128.
TEST(RegistryPbObj, the_64th_add_grows_to_128_with_zeroed_new_entries) {
    test_host host;
    pb_Obj list(&host);
    // The text comes from a temporary string that is gone after the statement, so reading it back
    // below works only if the entry holds its own copy.
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(list.add_entry(i, ("f" + std::to_string(i) + ".dll").c_str()));
    EXPECT_EQ(list.capacity, 64u);
    ASSERT_TRUE(list.add_entry(63, "last.dll"));
    EXPECT_EQ(list.get_count(), 64u);
    EXPECT_EQ(list.capacity, 128u);
    // Index 64 is the first entry past the old capacity; 64 entries from there reach index 127,
    // the end of the grown block.
    EXPECT_TRUE(all_zero(entries(list) + 64, 64 * sizeof(text_entry)));
    for (uint32_t i = 0; i < 63; ++i) {
        EXPECT_EQ(list.get_data(i), static_cast<int32_t>(i));
        EXPECT_EQ(std::string(list.get_text(i)), "f" + std::to_string(i) + ".dll");
    }
    EXPECT_STREQ(list.get_text(63), "last.dll");
    // Still one block after growth: the 64-entry one must not stay allocated beside its successor.
    EXPECT_EQ(host.live_blocks(), 1u);
}

// An entry holds 299 characters and a terminator. The 299-character text survives whole, 300 loses
// one character and 5000 is cut to the same 299; a null text is accepted and reads back as empty.
TEST(RegistryPbObj, texts_are_cut_to_299_characters) {
    test_host host;
    pb_Obj list(&host);
    const std::string cases[] = {std::string(299, 'a'), std::string(300, 'b'), std::string(5000, 'c'), ""};
    for (const std::string& t : cases) ASSERT_TRUE(list.add_entry(0, t.c_str()));
    EXPECT_EQ(std::string(list.get_text(0)), cases[0]);
    EXPECT_EQ(std::string(list.get_text(1)), std::string(299, 'b'));
    EXPECT_EQ(std::string(list.get_text(2)), std::string(299, 'c'));
    EXPECT_STREQ(list.get_text(3), "");
    EXPECT_TRUE(list.add_entry(5, nullptr));
    EXPECT_STREQ(list.get_text(4), "");
    // The free entry after the count has to be zero still. A copy of the 5000-character text that
    // ran past its own entry could show up here as stray bytes.
    EXPECT_TRUE(all_zero(entries(list) + list.get_count(), sizeof(text_entry)));
}

// Adding does not refuse duplicates, so two entries match here. "FOO.DLL" gives 0 and not 2,
// although entry 2 has the exact spelling: the lowest index wins. A shortened name is no match,
// and an empty or null name gives -1.
TEST(RegistryPbObj, find_text_compares_file_names_in_index_order) {
    test_host host;
    pb_Obj list(&host);
    list.add_entry(0, "foo.dll");
    list.add_entry(0, "bar.dll");
    list.add_entry(0, "FOO.DLL");
    EXPECT_EQ(list.find_text("FOO.DLL"), 0);
    EXPECT_EQ(list.find_text("Bar.Dll"), 1);
    EXPECT_EQ(list.find_text("foo.dl"), -1);
    EXPECT_EQ(list.find_text(""), -1);
    EXPECT_EQ(list.find_text(nullptr), -1);
}

TEST(RegistrySameFileName, folds_only_the_letters_a_to_z_by_characters) {
    struct row {
        const char *a, *b;
        // 0 means the same name and -1 means different. It is no ordering as with strcmp: "abc"
        // against "abd" gives -1 both ways round.
        int expected;
    };
    // clang-format off
    const row rows[] = {
        {"foo.dll", "FOO.DLL", 0},   {"A.dll", "!.dll", -1},  {"foo.dll", "foo.dl", -1}, {"", "", 0},
        {"[x", "{x", -1},            {"@", "`", -1},          {"Z", "z", 0},             {"\x82\xA0", "\x82\xA0", 0},
        {"\xC1", "\xE1", -1},        {"abc", "abd", -1},
        // Characters, not bytes: in code page 932 (win32) a second byte is no letter, so ア.dll
        // (0x83 0x41) and ヂ.dll (0x83 0x61) differ; natively 0x82 is a byte of its own.
        {"ア.dll", "ヂ.dll", -1},     {"カ.DLL", "ニ.dll", -1},  {"ア.DLL", "ア.dll", 0},
#if defined(_WIN32)
        {"\x82" "A", "\x82" "a", -1},
#else
        {"\x82" "A", "\x82" "a", 0},
#endif
    };
    // clang-format on
    for (const row& r : rows) {
        // Both directions are tested, since folding only one of the two arguments would pass one
        // way and fail the other. Pairs such as "[" and "{" or "@" and "`" lie 0x20 apart just as
        // "A" and "a" do, so folding by that bit alone would wrongly match them.
        EXPECT_EQ(same_file_name(r.a, r.b), r.expected) << r.a << " / " << r.b;
        EXPECT_EQ(same_file_name(r.b, r.a), r.expected) << r.b << " / " << r.a;
    }
    // A null name equals nothing and gives -1, whereas two empty names count as equal in the table
    // above.
    EXPECT_EQ(same_file_name(nullptr, "a"), -1);
    EXPECT_EQ(same_file_name("a", nullptr), -1);
}

TEST(RegistryPbObj, without_memory_at_construction_nothing_is_written) {
    test_host host;
    // With 0 the very first allocation fails. The constructor does not report it; the list simply
    // stays at a null buffer and count 0, and each later call has to cope with that.
    host.allocations_before_failure = 0;
    pb_Obj list(&host);
    EXPECT_EQ(list.buffer, nullptr);
    EXPECT_EQ(list.get_count(), 0u);
    EXPECT_FALSE(list.add_entry(1, "a.dll"));
    EXPECT_EQ(list.get_count(), 0u);
    EXPECT_EQ(list.find_text("a.dll"), -1);
    pb_ID ids(&host);
    id_record r{};
    EXPECT_FALSE(ids.add_unique(r));
    // append and append_prepared return nothing, so the unchanged count below is the only sign
    // that they added no record.
    ids.append(effector_iid, 0, 5, 0, "n", 0, "p", 0);
    ids.append_prepared(5);
    EXPECT_EQ(ids.get_count(), 0u);
    // Nothing is expected of the result: the step passes if sorting a list without a buffer
    // returns at all.
    ids.sort(1);
}

TEST(RegistryPbObj, failed_growth_refuses_the_add_and_keeps_every_entry) {
    test_host host;
    host.allocations_before_failure = 1; // the construction only
    pb_Obj list(&host);
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(list.add_entry(i, ("kept" + std::to_string(i)).c_str()));
    // Entry 63 lies inside the 64 allocated, yet using it would leave no free zeroed entry. The
    // add therefore depends on the growth, and when that fails it has to be undone as a whole:
    // count, capacity and entry contents.
    EXPECT_FALSE(list.add_entry(99, "refused.dll"));
    EXPECT_EQ(list.get_count(), 63u);
    EXPECT_EQ(list.capacity, 64u);
    EXPECT_TRUE(all_zero(entries(list) + 63, sizeof(text_entry))); // the free entry is zero again
    for (int i = 0; i < 63; ++i) EXPECT_EQ(std::string(list.get_text(i)), "kept" + std::to_string(i));
    EXPECT_EQ(list.find_text("refused.dll"), -1);

    host.allocations_before_failure = -1; // memory is back: the add goes through
    // The retry lands at index 63, the place the refused add had to leave clean, and this time the
    // growth to 128 succeeds.
    EXPECT_TRUE(list.add_entry(64, "later.dll"));
    EXPECT_EQ(list.get_count(), 64u);
    EXPECT_EQ(list.capacity, 128u);
    EXPECT_STREQ(list.get_text(63), "later.dll");
}

// Identity records.

id_record make_record(const interface_id& iid, int32_t index, int32_t plugin_id, const char* name = "n",
                      const char* path = "p") {
    // Zeroing first leaves append_order and the companion fields at 0, so a test sets just the
    // fields it cares about.
    id_record r{};
    r.iid = iid;
    // The kind is derived here because add_unique takes over the caller's value instead of working
    // it out from the iid.
    r.kind = interface_kind(iid);
    r.index = index;
    r.plugin_id = plugin_id;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.file_path, sizeof r.file_path, "%s", path);
    return r;
}

// The key is iid, index and plugin_id together. The second add differs in name and path alone and
// is refused, leaving the first record as it was; the next three each change one part of the key
// and are accepted.
TEST(RegistryPbId, add_unique_refuses_only_the_same_identity_index_and_id) {
    test_host host;
    pb_ID ids(&host);
    EXPECT_TRUE(ids.add_unique(make_record(effector_iid, 0, 100, "first", "a.dll")));
    EXPECT_FALSE(ids.add_unique(make_record(effector_iid, 0, 100, "other name", "b.dll")));
    EXPECT_TRUE(ids.add_unique(make_record(effector_iid, 1, 100)));
    EXPECT_TRUE(ids.add_unique(make_record(attribute_iid, 0, 100)));
    EXPECT_TRUE(ids.add_unique(make_record(effector_iid, 0, 101)));
    ASSERT_EQ(ids.get_count(), 4u);
    EXPECT_STREQ(ids.record_at(0)->name, "first");
    EXPECT_STREQ(ids.record_at(0)->file_path, "a.dll");
    // The whole record is copied as it is.
    id_record full = make_record(misc_iid, 3, 7);
    // 42 is not the kind of misc_iid (8), and 9 is not this record's position (4). Both must
    // survive, so add_unique may not recalculate either field.
    full.kind = 42;
    full.append_order = 9;
    full.companion_plugin_id[4] = 55;
    EXPECT_TRUE(ids.add_unique(full));
    EXPECT_EQ(std::memcmp(ids.record_at(4), &full, sizeof full), 0);
}

// Unlike add_unique, append derives kind from the iid and sets append_order to the count before
// the add, here 0, 1 and 2. It also takes a repeated identity, as the third call shows.
TEST(RegistryPbId, append_fills_the_record_and_cuts_its_texts) {
    test_host host;
    pb_ID ids(&host);
    ids.append(attribute_iid, 2, 0x42000300, 7, "plain", 0, "p.dll", 1);
    // Both are longer than their fields: the 300-character name is cut to 255 and the
    // 400-character path to 299.
    const std::string long_name(300, 'n'), long_path(400, 'p');
    ids.append(window_iid, 0, 5, 8, long_name.c_str(), 3, long_path.c_str(), 0x101);
    ids.append(window_iid, 0, 5, 8, long_name.c_str(), 3, long_path.c_str(), 0); // no refusal
    ASSERT_EQ(ids.get_count(), 3u);
    const id_record* a = ids.record_at(0);
    EXPECT_EQ(a->iid, attribute_iid);
    EXPECT_EQ(a->kind, 0);
    EXPECT_EQ(a->append_order, 0);
    EXPECT_EQ(a->index, 2);
    EXPECT_EQ(a->plugin_id, 0x42000300);
    EXPECT_EQ(a->file_index, 7);
    EXPECT_STREQ(a->name, "plain");
    EXPECT_STREQ(a->file_path, "p.dll");
    EXPECT_EQ(a->resident, 1);
    EXPECT_EQ(a->supports_controller, 0);
    // Unused companion slots carry IID_IUnknown rather than a zeroed iid, with index and id 0.
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(a->companion_iid[c], IID_IUnknown);
        EXPECT_EQ(a->companion_index[c], 0);
        EXPECT_EQ(a->companion_plugin_id[c], 0);
    }
    const id_record* b = ids.record_at(1);
    EXPECT_EQ(b->kind, 14);
    EXPECT_EQ(b->append_order, 1);
    EXPECT_EQ(std::string(b->name), std::string(255, 'n'));
    EXPECT_EQ(std::string(b->file_path), std::string(299, 'p'));
    EXPECT_EQ(b->file_data, 3);
    EXPECT_EQ(b->resident, 1); // low 8 bits of 0x101
    EXPECT_EQ(ids.record_at(2)->append_order, 2);
}

// free_record hands out the zeroed record behind the last counted one. The caller fills it in
// place, then append_prepared stores the plugin id and counts it. Going to 70 crosses the growth
// at the 64th record.
TEST(RegistryPbId, append_prepared_counts_the_record_written_in_place) {
    test_host host;
    pb_ID ids(&host);
    for (int i = 0; i < 70; ++i) {
        // The pointer is fetched anew in each round, since append_prepared moves the free place on
        // and may replace the block.
        id_record* r = ids.free_record();
        ASSERT_TRUE(all_zero(r, sizeof *r)) << i;
        r->iid = creator_iid;
        r->index = i;
        ids.append_prepared(1000 + i);
    }
    ASSERT_EQ(ids.get_count(), 70u);
    EXPECT_EQ(ids.capacity, 128u);
    EXPECT_EQ(ids.record_at(69)->plugin_id, 1069);
    EXPECT_EQ(ids.record_at(69)->index, 69);
    EXPECT_TRUE(all_zero(ids.free_record(), sizeof(id_record)));
}

TEST(RegistryPbId, identity_table_gives_kinds_and_names) {
    struct row {
        interface_id iid;
        const char* name;
        int kind;
    };
    // clang-format off
    const row rows[known_interface_count] = {
        {attribute_iid, "attribute_iid", 0},       {creator_iid, "creator_iid", 1},
        {effector_iid, "effector_iid", 2},         {exporter_iid, "exporter_iid", 3},
        {importer_iid, "importer_iid", 4},         {modifier_iid, "modifier_iid", 5},
        {renderer_iid, "renderer_iid", 6},         {plugin_iid, "plugin_iid", 7},
        {misc_iid, "misc_iid", 8},                 {anonymous_iid, "anonymous_iid", 9},
        {image_box_iid, "image_box_iid", 10},      {figure_iid, "figure_iid", 11},
        {browser_iid, "browser_iid", 12},          {rendering_image_iid, "rendering_image_iid", 13},
        {window_iid, "window_iid", 14},            {unknown_iid, "unknown_iid", 14},
        {image_exporter_iid, "image_exporter_iid", 14}, {shader_iid, "shader_iid", 14},
        {image_importer_iid, "image_importer_iid", 14}, {part_iid, "part_iid", 14},
        {IID_IUnknown, "IID_IUnknown", 14},
        // clang-format on
    };
    // Positions 0 to 13 are also the kinds, so the table order matters. From position 14 on, the
    // identities share kind 14, which is also the answer for an unlisted one.
    for (int k = 0; k < known_interface_count; ++k) {
        EXPECT_EQ(known_interface(k), rows[k].iid) << k;
        EXPECT_STREQ(known_interface_name(k), rows[k].name);
        EXPECT_EQ(interface_kind(rows[k].iid), rows[k].kind) << rows[k].name;
        // The "junk" shows that the call really overwrites the buffer.
        char name[32] = "junk";
        interface_name(rows[k].iid, name);
        EXPECT_STREQ(name, rows[k].name);
    }
    // The shared groups of the host identities.
    EXPECT_EQ(effector_iid.data1, 0x50E47D64u);
    EXPECT_EQ(effector_iid.data2, 0x8922);
    EXPECT_EQ(effector_iid.data3, 0x11D1);
    const uint8_t tail[8] = {0x9A, 0x00, 0x00, 0xC0, 0x4F, 0xCC, 0x9C, 0x26};
    EXPECT_EQ(std::memcmp(effector_iid.data4, tail, 8), 0);

    interface_id stranger = effector_iid;
    // Turns the last byte from 0x26 into 0x27. One changed bit is enough to make the identity
    // unknown: kind 14 and the fallback name.
    stranger.data4[7] ^= 1;
    EXPECT_EQ(interface_kind(stranger), 14);
    char name[32];
    interface_name(stranger, name);
    EXPECT_STREQ(name, "IID_IUnknown");
}

std::vector<int> plugin_ids(const pb_ID& ids) {
    std::vector<int> out;
    for (uint32_t i = 0; i < ids.get_count(); ++i) out.push_back(ids.record_at(i)->plugin_id);
    return out;
}

TEST(RegistryPbId, sorts_by_the_three_orders_and_ignores_others) {
    test_host host;
    pb_ID ids(&host);
    // (iid, index, plugin_id) appended in this order; append_order 0..5.
    ids.append(effector_iid, 1, 30, 0, "", 0, "", 0);  // kind 2
    ids.append(attribute_iid, 0, 40, 0, "", 0, "", 0); // kind 0
    ids.append(effector_iid, 0, 30, 0, "", 0, "", 0);  // kind 2
    ids.append(window_iid, 0, 10, 0, "", 0, "", 0);    // kind 14
    ids.append(attribute_iid, 2, 5, 0, "", 0, "", 0);  // kind 0
    ids.append(effector_iid, 0, -7, 0, "", 0, "", 0);  // kind 2, negative id sorts first
    const std::vector<int> appended = plugin_ids(ids);
    // Order numbers outside 1 to 3 leave the sequence untouched.
    for (int order : {0, 4, -1, 100}) {
        ids.sort(order);
        EXPECT_EQ(plugin_ids(ids), appended) << order;
    }

    // The two records with id 30 were appended with index 1 before index 0. The second key swaps
    // them, so positions 3 and 4 hold index 0 and 1.
    ids.sort(1); // plugin_id, index
    EXPECT_EQ(plugin_ids(ids), (std::vector<int>{-7, 5, 10, 30, 30, 40}));
    EXPECT_EQ(ids.record_at(3)->index, 0);
    EXPECT_EQ(ids.record_at(4)->index, 1);

    // The list now stands in the order of sort 1, so append_order has to restore the appended
    // sequence: kind 0 holds 1 and 4, kind 2 holds 0, 2 and 5, kind 14 holds 3.
    ids.sort(2); // kind, append order: one kind keeps its appended order
    std::vector<int> orders;
    for (uint32_t i = 0; i < ids.get_count(); ++i) orders.push_back(ids.record_at(i)->append_order);
    EXPECT_EQ(orders, (std::vector<int>{1, 4, 0, 2, 5, 3}));

    // Within kind 0 the ids are 5 and 40, within kind 2 they are -7, 30 and 30, and kind 14 has
    // 10. Index again decides between the two 30s.
    ids.sort(3); // kind, plugin_id, index
    EXPECT_EQ(plugin_ids(ids), (std::vector<int>{5, 40, -7, 30, 30, 10}));
    EXPECT_EQ(ids.record_at(3)->index, 0);
    EXPECT_EQ(ids.record_at(4)->index, 1);
}

} // namespace
