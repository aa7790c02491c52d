#include "controller/control_texts.h"

#include <map>
#include <memory>
#include <tuple>

namespace tolvex {

namespace {

enum class text_kind { help, label, menu };

using text_key = std::tuple<const window_services_interface*, int, text_kind>;

// Each text on the heap of its own, so that its address stays while the map changes.
std::map<text_key, std::unique_ptr<const std::string>>& kept_texts() {
    static std::map<text_key, std::unique_ptr<const std::string>> texts;
    return texts;
}

template <class Hand>
void hand_over(window_services_interface* services, int id, text_kind kind, std::string text, Hand hand) {
    if (!services) return;
    auto next = std::make_unique<const std::string>(std::move(text));
    hand(next->c_str());
    // The host shows the new text now: the one it had before can go.
    kept_texts()[text_key{services, id, kind}] = std::move(next);
}

} // namespace

void show_control_help(window_services_interface* services, int id, std::string text) {
    hand_over(services, id, text_kind::help, std::move(text), [&](const char* t) { services->set_control_help(id, t); });
}

void show_control_label(window_services_interface* services, int id, std::string text) {
    hand_over(services, id, text_kind::label, std::move(text), [&](const char* t) { services->set_control_label(id, t); });
}

void show_button_menu(window_services_interface* services, int id, std::string items) {
    hand_over(services, id, text_kind::menu, std::move(items), [&](const char* t) { services->set_button_menu(id, t); });
}

} // namespace tolvex
