// Window services of the reference host.
#include "front/window_services_impl.h"

#include <cstdlib>
#include <string>

#include "core/foreign_call.h"
#include "tolvex/platform/host_boundary.h"

namespace reference_host {

using tolvex::platform::host_operation;

namespace {

// Half the width of the band around place_same and place_after within which a coordinate counts as
// relative; anything outside both bands is a plain pixel position.
constexpr int code_range = 0x08000000;

// Building a std::string from a null pointer is undefined, so null texts from a plug-in become
// empty ones here.
std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

// Being noreturn lets get() and at() end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& what) { throw host_error(what); }

} // namespace

const char* kind_name(control_kind kind) {
    switch (kind) {
    case control_kind::button: return "button";
    case control_kind::popup: return "popup";
    case control_kind::static_text: return "static";
    }
    return "?";
}

// Empty items are kept because menus and popups address items by position: "A||B" gives three
// items, with B as number 2, and "A|" gives two. Only a wholly empty text gives no items.
std::vector<std::string> split_items(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        items.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return items;
}

std::vector<std::string> control_record::item_list() const { return split_items(items); }
std::vector<std::string> control_record::menu_list() const { return split_items(menu); }

// The value may lie outside the list, since set_control_value does not check it and
// set_popup_items leaves it alone; such a popup shows an empty text.
std::string control_record::shown_text() const {
    if (kind != control_kind::popup) return caption;
    auto list = item_list();
    if (value >= 0 && value < static_cast<int>(list.size())) return list[static_cast<size_t>(value)];
    return std::string();
}

// Turns a coordinate of a create call into pixels. With a previous control spanning 40 to 100,
// place_same + 5 gives 45 and place_after + 4 gives 104, while a plain 12 stays 12. Offsets may be
// negative; the lower end of each band belongs to it and the upper end does not.
int resolve_placement(int code, int same_value, int far_edge) {
    long long c = code;
    if (c >= place_same - code_range && c < place_same + code_range) return same_value + (code - place_same);
    if (c >= place_after - code_range && c < place_after + code_range) return far_edge + (code - place_after);
    return code;
}

window_services_impl::window_services_impl(window_rect initial, interaction* io) : window_(initial), io_(io) {}

window_services_impl::~window_services_impl() { destroy_controls(); }

void window_services_impl::destroy_controls() {
    // Objects go in reverse order of creation, and only the objects: the records stay in
    // controls_, so an id can still be looked up while a later object is being destroyed.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) (*it)->object.reset();
}

// Ids are unique because create() refuses duplicates, so the first match is the only one. Each
// record is allocated on its own, so the reference stays good when more controls are added.
control_record& window_services_impl::get(int id) {
    for (auto& c : controls_)
        if (c->id == id) return *c;
    fail("no control with id " + std::to_string(id));
}

const control_record* window_services_impl::find(int id) const {
    for (auto& c : controls_)
        if (c->id == id) return c.get();
    return nullptr;
}

const control_record& window_services_impl::at(int id) const {
    if (auto c = find(id)) return *c;
    fail("no control with id " + std::to_string(id));
}

// All checks come before push_back, so a refused control leaves the list as it was. Placement
// codes refer to the control created last, or to an all-zero rectangle for the first. After a
// control at 10,20 to 110,40, x = place_same, y = place_after + 4 and size 80 x 16 give 10,44 to
// 90,60.
control_record& window_services_impl::create(int id, control_kind kind, int x, int y, int width, int height) {
    if (find(id)) fail("control id " + std::to_string(id) + " is already in use");
    if (width < 0 || height < 0 || width > 100000 || height > 100000)
        fail("control " + std::to_string(id) + ": bad size " + std::to_string(width) + " x " + std::to_string(height));
    window_rect previous{0, 0, 0, 0};
    if (!controls_.empty()) previous = controls_.back()->rect;
    auto c = std::make_unique<control_record>();
    c->id = id;
    c->kind = kind;
    c->rect.left = resolve_placement(x, previous.left, previous.right);
    c->rect.top = resolve_placement(y, previous.top, previous.bottom);
    c->rect.right = c->rect.left + width;
    c->rect.bottom = c->rect.top + height;
    controls_.push_back(std::move(c));
    return *controls_.back();
}

void window_services_impl::create_button(int id, int x, int y, int width, int height, const char* caption) {
    host_operation([&] {
        // The caption is set only after create() has succeeded, so a duplicate id cannot change
        // the caption of the existing control.
        create(id, control_kind::button, x, y, width, height).caption = text_or_empty(caption);
    });
}

void window_services_impl::create_popup(int id, int x, int y, int reserved, int width, const char* items) {
    host_operation([&] {
        (void)reserved;
        // The caller gives no height; a popup is always row_height high.
        create(id, control_kind::popup, x, y, width, row_height).items = text_or_empty(items);
    });
}

void window_services_impl::create_static_text(int id, int x, int y, int width, int height, const char* caption) {
    host_operation([&] {
        create(id, control_kind::static_text, x, y, width, height).caption = text_or_empty(caption);
    });
}

void window_services_impl::register_control(int plugin_id, int id, control_base_class* control) {
    host_operation([&] {
        // The host owns the object from here on, also when it refuses the registration.
        control_object owned(control);
        if (!owned) fail("register_control " + std::to_string(id) + ": no control object");
        control_record& c = get(id);
        // Replacing a registered object would destroy it while the plug-in may still be using it,
        // so a second registration fails and the first object stays.
        if (c.object) fail("control " + std::to_string(id) + " is already registered");
        c.plugin_id = plugin_id;
        c.object = std::move(owned);
    });
}

// Only stores the number: no range check, no repaint and no call of the control's handler.
void window_services_impl::set_control_value(int id, int value) {
    host_operation([&] { get(id).value = value; });
}
int window_services_impl::get_control_value(int id) {
    return host_operation([&] { return get(id).value; });
}
void window_services_impl::set_control_help(int id, const char* text) {
    host_operation([&] { get(id).help = text_or_empty(text); });
}

void window_services_impl::set_control_label(int id, const char* text) {
    host_operation([&] {
        control_record& c = get(id);
        // shown_text() takes a popup's text from its items, so a caption set here would never
        // appear.
        if (c.kind == control_kind::popup) fail("control " + std::to_string(id) + " is a popup and has no label");
        c.caption = text_or_empty(text);
    });
}

void window_services_impl::refresh_control(int id) {
    host_operation([&] {
        control_record& c = get(id);
        ++c.refresh_count;
        // A paint started from within another would clear scratch_ and reset painting_id_,
        // spoiling the recording of the outer one. The request is therefore counted but not
        // carried out.
        if (painting_id_ == 0) paint(c);
    });
}

// The same call fills the item list of a popup or the menu of a button. A popup's value is not
// adjusted: with value 4 and a new list of three items it shows an empty text until another value
// is set.
void window_services_impl::set_popup_items(int id, const char* items) {
    host_operation([&] {
        control_record& c = get(id);
        switch (c.kind) {
        case control_kind::popup: c.items = text_or_empty(items); break;
        case control_kind::button: c.menu = text_or_empty(items); break;
        case control_kind::static_text: fail("control " + std::to_string(id) + " is a static text and has no items");
        }
    });
}

void window_services_impl::set_button_menu(int id, const char* items) {
    host_operation([&] {
        control_record& c = get(id);
        if (c.kind != control_kind::button) fail("control " + std::to_string(id) + " is not a button");
        c.menu = text_or_empty(items);
    });
}

// For a button this is -1 after a plain press and the item number after choose_menu().
int window_services_impl::get_menu_choice(int id) {
    return host_operation([&] {
        control_record& c = get(id);
        return c.kind == control_kind::popup ? c.value : c.menu_choice;
    });
}

void window_services_impl::get_window_rect(window_rect& rect) { rect = window_; }

// The frame starts where the window does; set_window_rect gives back what get_window_rect read.
void window_services_impl::get_window_frame_rect(window_rect& rect) {
    rect = {window_.left, window_.top, window_.right + 2 * border, window_.bottom + title_height + border};
}

void window_services_impl::set_window_rect(const window_rect& rect) {
    host_operation([&] { move_window(rect); });
}

// Both checks come before the assignment, so a refused rectangle leaves the window where it was. A
// zero width or height is allowed. The subtraction is done in long long because two valid int
// edges can lie further apart than an int can hold.
void window_services_impl::move_window(const window_rect& rect) {
    if (rect.right < rect.left || rect.bottom < rect.top)
        fail("set_window_rect: right or bottom lies before left or top");
    if (static_cast<long long>(rect.right) - rect.left > 100000 || static_cast<long long>(rect.bottom) - rect.top > 100000)
        fail("set_window_rect: the window would be too large");
    window_ = rect;
}

// Resizes the window from its top left corner to the preferred size, held within the limits the
// component gives. The zeros count as no answer: a preferred size of zero or less keeps the
// current one, and a limit of zero or less is ignored.
void window_services_impl::fit_to_size_answers(window_interface& window) {
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0, width = 0, height = 0;
    window.get_minimum_size(min_width, min_height);
    window.get_maximum_size(max_width, max_height);
    window.get_preferred_size(width, height);
    auto fit = [](int size, int current, int minimum, int maximum) {
        if (size <= 0) size = current;
        if (maximum > 0 && size > maximum) size = maximum;
        // The minimum is applied last and wins over a contradicting maximum: preferred 500,
        // maximum 400 and minimum 450 end at 450.
        if (minimum > 0 && size < minimum) size = minimum;
        return size;
    };
    window_rect r = window_;
    r.right = r.left + fit(width, window_.right - window_.left, min_width, max_width);
    r.bottom = r.top + fit(height, window_.bottom - window_.top, min_height, max_height);
    move_window(r);
}

void window_services_impl::refresh_window() {
    ++refresh_window_count_;
    if (painting_id_ == 0) paint_all();
}

// Drawing is accepted only from the control being painted, so calls cannot end up in another
// control's face. Zero in painting_id_ means no paint is running, which needs its own test because
// an id of 0 would otherwise match.
void window_services_impl::recording(int id) {
    if (painting_id_ == 0 || id != painting_id_)
        fail("control " + std::to_string(id) + " draws outside its paint");
}

// The colour is recorded as a step of its own and holds for the fills and texts after it, so the
// order in scratch_ matters. Channels are kept as given and limited to 0..1 when the picture is
// drawn.
void window_services_impl::draw_set_color(int id, float red, float green, float blue) {
    host_operation([&] {
        recording(id);
        draw_call d;
        d.what = draw_call::op::color;
        d.red = red;
        d.green = green;
        d.blue = blue;
        scratch_.push_back(d);
    });
}

void window_services_impl::draw_fill_rect(int id, const window_rect& rect) {
    host_operation([&] {
        recording(id);
        draw_call d;
        d.what = draw_call::op::fill;
        // Kept in window coordinates, like the control's own rectangle; the SVG drawing subtracts
        // the control's corner, so a fill at left 45 in a control at left 40 appears at 5.
        d.rect = rect;
        scratch_.push_back(d);
    });
}

void window_services_impl::draw_text(int id, const char* text, const window_rect& rect) {
    host_operation([&] {
        recording(id);
        draw_call d;
        d.what = draw_call::op::text;
        d.rect = rect;
        d.text = text_or_empty(text);
        scratch_.push_back(d);
    });
}

// The painter is handed out only while a control paints; at other times the answer is
// no_interface, with *out set to null. A successful call adds a reference that the caller has to
// release.
int32_t window_services_impl::QueryInterface(const interface_id& iid, void** out) {
    if (!out) return no_interface;
    *out = nullptr;
    if (iid != control_painter_iid || painting_id_ == 0) return no_interface;
    painter_.AddRef();
    *out = static_cast<control_painter_interface*>(&painter_);
    return 0;
}

void window_services_impl::painter::set_color(int id, float red, float green, float blue) {
    services_.draw_set_color(id, red, green, blue);
}
void window_services_impl::painter::fill_rect(int id, const window_rect& rect) { services_.draw_fill_rect(id, rect); }
void window_services_impl::painter::draw_text(int id, const char* text, const window_rect& rect) {
    services_.draw_text(id, text, rect);
}

// Runs the control's paint and keeps what it drew as its face. If paint throws, the former face
// and paints_itself stay, and the guard still clears painting_id_; otherwise later refreshes would
// be skipped.
void window_services_impl::paint(control_record& c) {
    if (!c.object) return;
    struct reset_painting {
        window_services_impl* s;
        ~reset_painting() { s->painting_id_ = 0; }
    } guard{this};
    // An earlier paint that threw may have left calls behind.
    scratch_.clear();
    painting_id_ = c.id;
    bool painted = c.object->paint(c.rect);
    c.paints_itself = painted;
    // When paint returns false its calls are dropped, and the picture shows the host's standard
    // look for that kind of control.
    c.face = painted ? std::move(scratch_) : std::vector<draw_call>();
    scratch_.clear();
}

void window_services_impl::paint_all() {
    for (auto& c : controls_) paint(*c);
}

// Shared check of press, choose and choose_menu, made before they change anything. The names are
// indexed by the numeric value of control_kind and must stay in its order.
control_record& window_services_impl::handler_target(int id, control_kind kind, const char* what) {
    control_record& c = get(id);
    static const char* const names[] = {"a button", "a popup", "a static text"};
    if (c.kind != kind) fail(std::string(what) + ": control " + std::to_string(id) + " is " + names[static_cast<int>(c.kind)]);
    if (!c.object) fail(std::string(what) + ": control " + std::to_string(id) + " has no registered object");
    return c;
}

void window_services_impl::press(int id) {
    control_record& c = handler_target(id, control_kind::button, "press");
    // Set before the handler runs, so that get_menu_choice() does not report the item of an
    // earlier menu.
    c.menu_choice = -1;
    run_handler(c);
}

void window_services_impl::choose(int id, int item) {
    control_record& c = handler_target(id, control_kind::popup, "choose");
    int count = static_cast<int>(c.item_list().size());
    if (item < 0 || item >= count)
        fail("choose: popup " + std::to_string(id) + " has no item " + std::to_string(item) + " (it has " +
             std::to_string(count) + ")");
    // The handler reads the new choice through get_control_value() or get_menu_choice(), so it is
    // stored first. Choosing the item already current runs the handler again.
    c.value = item;
    run_handler(c);
}

void window_services_impl::choose_menu(int id, int item) {
    control_record& c = handler_target(id, control_kind::button, "menu");
    int count = static_cast<int>(c.menu_list().size());
    if (item < 0 || item >= count)
        fail("menu: button " + std::to_string(id) + " has no menu item " + std::to_string(item) + " (it has " +
             std::to_string(count) + ")");
    // The choice stays after the handler returns, until the next press or menu choice.
    c.menu_choice = item;
    run_handler(c);
}

// Callers have passed handler_target(), so the object is there. The interaction is optional;
// without one the handler is called directly.
void window_services_impl::run_handler(control_record& c) {
    if (io_) foreign_call(*io_, [&] { c.object->handle(); });
    else c.object->handle();
}

// Answers -1 when nothing fits, which choose() and choose_menu() refuse as an item number. "-1" is
// not all digits and is looked up as a text.
int window_services_impl::find_item(const std::vector<std::string>& items, const std::string& number_or_text) {
    // A number is an item number (so "3" is item 3 even where item 2 reads "3"); a text is matched exactly.
    if (!number_or_text.empty() && number_or_text.find_first_not_of("0123456789") == std::string::npos) {
        // Eight digits make at most 99999999, which fits an int, so atoi cannot overflow.
        if (number_or_text.size() > 8) return -1;
        int n = std::atoi(number_or_text.c_str());
        return n < static_cast<int>(items.size()) ? n : -1;
    }
    // Of several items with the same text the first is taken; the others can be reached by number
    // only.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == number_or_text) return static_cast<int>(i);
    return -1;
}

} // namespace reference_host
