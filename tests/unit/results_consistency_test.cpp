// Resolving a difference between the controller's effector slots and the rendering options' chain.
#include "effects/consistency.h"
#include "registry/pb_id.h"
#include "unit/support/results_fakes.h"

namespace {

using namespace tolvex;
using results_fakes::fixture;

// The two popups' values, as the host keeps them.
struct popup_services : test_support::counted<window_services_interface> {
    std::map<int, int> values;
    std::map<int, std::string> items;
    std::vector<int> refreshed;
    void create_button(int, int, int, int, int, const char*) override {}
    void create_popup(int, int, int, int, int, const char*) override {}
    void create_static_text(int, int, int, int, int, const char*) override {}
    void register_control(int, int, control_base_class*) override {}
    void set_control_value(int id, int value) override { values[id] = value; }
    int get_control_value(int id) override { return values[id]; }
    void set_control_help(int, const char*) override {}
    void set_control_label(int, const char*) override {}
    void refresh_control(int id) override { refreshed.push_back(id); }
    void set_popup_items(int id, const char* text) override { items[id] = text; }
    void set_button_menu(int, const char*) override {}
    int get_menu_choice(int) override { return 0; }
    void get_window_rect(window_rect&) override {}
    void get_window_frame_rect(window_rect&) override {}
    void set_window_rect(const window_rect&) override {}
    void refresh_window() override {}
};

class ResultsConsistency : public fixture {
protected:
    void SetUp() override {
        fixture::SetUp();
        saved_list = effector_list_ref;
        list = std::make_unique<pb_ID>(&h);
        for (int id : {0x42000203, 0x111, 0x222, 0x111, 0x333})
            list->append(effector_iid, 0, id, 0, "effector", 0, "", 0);
        effector_list_ref = list.get();
        for (int p = 0; p < slot_count; ++p) {
            record.slot_position[p] = p + 1;
            record.slot_plugin_id[p] = 0x500 + p;
        }
    }
    void TearDown() override {
        effector_list_ref = saved_list;
        effector_slot_menu = effector_menu = nullptr;
        fixture::TearDown();
    }
    bool resolve(int choice, int first, bool ok = true) {
        h.user().dialogs = {{ok, {{0, choice}}}};
        ref_ptr<rendering_interface> r(h.current.get_rendering_interface());
        return resolve_effector_mismatch(&h.current, record, first, r.get());
    }

    effector_selection_record record;
    std::unique_ptr<pb_ID> list;
    pb_ID* saved_list = nullptr;
};

TEST_F(ResultsConsistency, dialog_texts_and_the_choices_that_change_nothing) {
    struct choice_case {
        int choice;
        bool ok, answer;
    };
    for (bool japanese : {false, true}) {
        h.s.japanese = japanese;
        for (const choice_case& c : {choice_case{0, true, false}, choice_case{3, true, true}, choice_case{1, false, false}}) {
            h.out() = {};
            h.render().chain = {7, 8};
            const effector_selection_record before = record;
            EXPECT_EQ(resolve(c.choice, 0, c.ok), c.answer);
            EXPECT_EQ(h.render().chain, (std::vector<int>{7, 8}));
            EXPECT_EQ(std::memcmp(before.slot_position, record.slot_position, sizeof record.slot_position), 0);
            EXPECT_EQ(std::memcmp(before.slot_plugin_id, record.slot_plugin_id, sizeof record.slot_plugin_id), 0);
            ASSERT_EQ(h.out().dialog_titles.size(), 1u);
            EXPECT_EQ(h.out().dialog_titles[0],
                      japanese ? "エフェクタ指定が一致していません" : "Not consistent with entried effectors of rendering option");
            EXPECT_EQ(h.out().dialog_items[0],
                      std::vector<std::string>{japanese ? "エフェクタ指定/そのままで終了/TOLVEXの指定を優先する/レンダリングオプション"
                                                          "の指定を優先する/そのままで強行"
                                                        : "Entried Effectors/Keep present selection ans finish/Priority "
                                                          "TOLVEX setting/Priority rendering option/Force"});
        }
    }
}

TEST_F(ResultsConsistency, tolvex_setting_overwrites_the_chain_up_to_its_end) {
    h.render().chain = {1, 2, 3};
    EXPECT_TRUE(resolve(1, 1));
    EXPECT_EQ(h.render().chain, (std::vector<int>{1, 0x501, 0x502}));
}

TEST_F(ResultsConsistency, rendering_option_takes_the_chain_into_the_slots) {
    popup_services services;
    popup_class slot_menu(&services, 61), effector_popup(&services, 62);
    effector_slot_menu = &slot_menu;
    effector_menu = &effector_popup;
    services.values[61] = 1;

    h.render().chain = {0x111, 0x999};
    EXPECT_TRUE(resolve(2, 0));
    EXPECT_EQ(record.slot_plugin_id[0], 0x111);
    EXPECT_EQ(record.slot_position[0], 4); // the last list entry with that id
    EXPECT_EQ(record.slot_plugin_id[1], 0x999);
    EXPECT_EQ(record.slot_position[1], 0); // no entry has the id: it stays, without a position
    for (int p = 2; p < slot_count; ++p) {
        EXPECT_EQ(record.slot_plugin_id[p], 0) << p;
        EXPECT_EQ(record.slot_position[p], p + 1) << p;
    }
    // The chosen slot 2 shows its plug-in as not installed, an item past the five effectors.
    EXPECT_EQ(services.values[62], 6);
    const std::string shown = services.items[62];
    EXPECT_EQ(shown.substr(shown.rfind('|') + 1), "(not installed: 0x999)");
    EXPECT_EQ(services.refreshed, std::vector<int>{62});
}

TEST_F(ResultsConsistency, a_long_chain_never_writes_past_the_ten_slots) {
    h.render().chain = std::vector<int>(14, 0x222);
    EXPECT_TRUE(resolve(2, 3)); // without popups: nothing to refresh
    for (int p = 3; p < slot_count; ++p) {
        EXPECT_EQ(record.slot_plugin_id[p], 0x222);
        EXPECT_EQ(record.slot_position[p], 3);
    }
    EXPECT_EQ(record.slot_plugin_id[2], 0x502);
}

} // namespace
