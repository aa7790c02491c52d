// The reference host's services for one plug-in window: control creation with the placement
// codes, the control registry (which owns the control objects), the window rectangle, refresh
// counters and the recording of self-painted faces.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/interaction.h"
#include "sdk/plugin.h"
#include "sdk/window.h"

namespace reference_host {

enum class control_kind { button, popup, static_text };
const char* kind_name(control_kind kind); // "button", "popup", "static"

// One drawing call of a control that paints its own face, in window pixels.
struct draw_call {
    enum class op { color, fill, text } what = op::color;
    float red = 0, green = 0, blue = 0; // op::color
    window_rect rect{};                  // op::fill, op::text
    std::string text;                    // op::text, as the plug-in gave it
};

// Ends a control object through its destroying destructor, as the host owns it.
struct control_ending {
    void operator()(control_base_class* control) const { control->destroy(unknown_interface::destroy_free); }
};
using control_object = std::unique_ptr<control_base_class, control_ending>;

struct control_record {
    int id = 0;
    control_kind kind = control_kind::button;
    std::string caption; // button and static text caption
    std::string help;
    int value = 0;
    std::string items; // a popup's "|"-separated item list
    std::string menu;  // a button's "|"-separated menu
    int menu_choice = -1;
    window_rect rect{}; // pixels in the window's client area, right and bottom excluded
    int refresh_count = 0;
    int plugin_id = 0;
    control_object object;                      // null until registered
    bool paints_itself = false;                 // the last paint answered true
    std::vector<draw_call> face;                // the drawing calls of that paint

    // The popup's items or the button's menu as a list (an empty text has no items).
    std::vector<std::string> item_list() const;
    std::vector<std::string> menu_list() const;
    // What the face shows as text: the caption, or a popup's current item.
    std::string shown_text() const;
};

// Splits a "|"-separated list; an empty text gives no items.
std::vector<std::string> split_items(const std::string& text);

// Resolves one coordinate of a create operation. same_value is the coordinate of the control
// created just before, far_edge its right (x) or bottom (y) edge; both 0 for the first control.
// 0x10000000 + n gives same_value + n, 0x20000000 + n gives far_edge + n, for |n| < 0x08000000;
// anything else is a pixel value.
int resolve_placement(int code, int same_value, int far_edge);

class window_services_impl : public implements<window_services_interface> {
public:
    static constexpr int row_height = 15;   // a popup's height at size unit 10
    static constexpr int title_height = 22; // frame rect = window rect grown by the title bar
    static constexpr int border = 4;        // and by a border on the other three sides

    // io given: the controls' handlers run as calls into plug-in code (core/foreign_call.h) that
    // bring a missing answer out as itself.
    explicit window_services_impl(window_rect initial = {40, 60, 240, 200}, interaction* io = nullptr);
    ~window_services_impl(); // destroys every control object
    window_services_impl(const window_services_impl&) = delete;
    window_services_impl& operator=(const window_services_impl&) = delete;

    // window_services_interface. A call naming an unknown control, or a wrong kind, throws host_error.
    void create_button(int id, int x, int y, int width, int height, const char* caption) override;
    void create_popup(int id, int x, int y, int reserved, int width, const char* items) override;
    void create_static_text(int id, int x, int y, int width, int height, const char* caption) override;
    void register_control(int plugin_id, int id, control_base_class* control) override;
    void set_control_value(int id, int value) override;
    int get_control_value(int id) override;
    void set_control_help(int id, const char* text) override;
    void set_control_label(int id, const char* text) override;
    void refresh_control(int id) override;
    void set_popup_items(int id, const char* items) override;
    void set_button_menu(int id, const char* items) override;
    int get_menu_choice(int id) override;
    void get_window_rect(window_rect& rect) override;
    void get_window_frame_rect(window_rect& rect) override;
    void set_window_rect(const window_rect& rect) override;
    void refresh_window() override;
    // The host owns its window's services: references only count.
    int32_t AddRef() override { return ++ref_count; }
    int32_t Release() override { return --ref_count; }
    // control_painter_iid while a control paints: the painter, one reference.
    int32_t QueryInterface(const interface_id& iid, void** out) override;

    // The painter's drawing calls: only the control that paints, only while it paints.
    void draw_set_color(int id, float red, float green, float blue);
    void draw_fill_rect(int id, const window_rect& rect);
    void draw_text(int id, const char* text, const window_rect& rect);

    // The registry, in creation order.
    const std::vector<std::unique_ptr<control_record>>& controls() const { return controls_; }
    const control_record* find(int id) const;
    const control_record& at(int id) const; // throws host_error for an unknown id
    int refresh_window_count() const { return refresh_window_count_; }
    window_rect window() const { return window_; }

    // User events: the control's handler runs. press: a button (its menu choice becomes -1);
    // choose: a popup's item (value set first); choose_menu: a button's menu item.
    void press(int id);
    void choose(int id, int item);
    void choose_menu(int id, int item);
    // The item number of a popup item or menu item given by its number or its exact text; -1 none.
    static int find_item(const std::vector<std::string>& items, const std::string& number_or_text);

    // Sizes the window as the host does when it opens one, after its layout entry: the window's
    // preferred size, kept within its minimum and maximum sizes; left and top stay. A size the
    // window does not answer (0) leaves that side as it is.
    void fit_to_size_answers(window_interface& window);
    // Asks every registered control to paint (recording the faces of those that paint themselves).
    void paint_all();
    // Deletes every control object, last created first; the records stay for inspection.
    void destroy_controls();

private:
    control_record& get(int id);
    control_record& create(int id, control_kind kind, int x, int y, int width, int height);
    control_record& handler_target(int id, control_kind kind, const char* what);
    void paint(control_record& c);
    void recording(int id);
    void run_handler(control_record& c);
    void move_window(const window_rect& rect); // set_window_rect within the host

    std::vector<std::unique_ptr<control_record>> controls_;
    window_rect window_;
    int refresh_window_count_ = 0;
    int painting_id_ = 0; // the control whose paint runs, 0 outside paint
    std::vector<draw_call> scratch_;
    interaction* io_;

    class painter final : public implements<control_painter_interface> {
    public:
        explicit painter(window_services_impl& services) : services_(services) {}
        int32_t AddRef() override { return ++ref_count; }
        int32_t Release() override { return --ref_count; }
        void set_color(int id, float red, float green, float blue) override;
        void fill_rect(int id, const window_rect& rect) override;
        void draw_text(int id, const char* text, const window_rect& rect) override;

    private:
        window_services_impl& services_;
    };
    painter painter_{*this};
};

} // namespace reference_host
