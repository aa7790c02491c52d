// A fake host object that answers the service operations every host object offers (language,
// version, scene, messages, boxes, dialogs) by asking its host, the test's fake host.
#pragma once
#include "unit/support/counted.h"

namespace test_support {

template <class Base, class Host>
struct forwarding : counted<Base> {
    explicit forwarding(Host* h) : host(h) {}
    explicit forwarding(Host& h) : host(&h) {}
    bool is_japanese_mode() override { return host->is_japanese_mode(); }
    int get_version() override { return host->get_version(); }
    scene_interface* get_scene_interface() override { return host->get_scene_interface(); }
    void message(const char* text) override { host->message(text); }
    bool show_message_box(const char* text, bool ask) override { return host->show_message_box(text, ask); }
    dialog_interface* create_dialog(int plugin_id) override { return host->create_dialog(plugin_id); }

    Host* host;
};

} // namespace test_support
