// Window services of a plug-in window and the control classes a plug-in derives from.
#pragma once
#include "implements.h"

class control_base_class;

struct window_rect {
    int left, top, right, bottom;
};

// Placement codes for the x and y of the create operations.
inline constexpr int place_same = 0x10000000;  // same coordinate as the control created just before
inline constexpr int place_after = 0x20000000; // + n: far edge of the control created just before, plus n

// Services of one plug-in window. Controls are named by the ids the plug-in gives them.
// Operations after the base in this order (the host's own; the order is this SDK's).
class window_services_interface : public unknown_interface {
public:
    virtual void create_button(int id, int x, int y, int width, int height, const char* caption) = 0;
    // A popup: items is a "|"-separated item list; the popup has the window's row height.
    virtual void create_popup(int id, int x, int y, int reserved, int width, const char* items) = 0;
    virtual void create_static_text(int id, int x, int y, int width, int height, const char* caption) = 0;
    // The object whose operations the host calls for that control; the host owns it and ends it
    // (its destroying destructor) when the window goes.
    virtual void register_control(int plugin_id, int id, control_base_class* control) = 0;
    virtual void set_control_value(int id, int value) = 0;
    virtual int get_control_value(int id) = 0;
    // Texts handed over here may be kept by the host: they must live as long as the control.
    virtual void set_control_help(int id, const char* text) = 0;
    virtual void set_control_label(int id, const char* text) = 0;
    virtual void refresh_control(int id) = 0;
    virtual void set_popup_items(int id, const char* items) = 0;
    virtual void set_button_menu(int id, const char* items) = 0;
    // The item of the control's menu the user chose, counted from 0.
    virtual int get_menu_choice(int id) = 0;
    // The window's client area and its frame, in screen pixels; set_window_rect places the frame.
    virtual void get_window_rect(window_rect& rect) = 0;
    virtual void get_window_frame_rect(window_rect& rect) = 0;
    virtual void set_window_rect(const window_rect& rect) = 0;
    virtual void refresh_window() = 0;
};

// Drawing on a control's face while the host has it paint itself: a host that offers it answers
// QueryInterface(control_painter_iid) on the window services during paint, with one reference.
// A host without it leaves the face to itself (paint answers false). Slots after the base in this
// order (this SDK's).
inline constexpr interface_id control_painter_iid = {0x7A1C0E51, 0x3B6D, 0x4F02, {0x9E, 0x47, 0x10, 0x52, 0x8C, 0x3D, 0xA6, 0x0B}};
class control_painter_interface : public unknown_interface {
public:
    virtual void set_color(int id, float red, float green, float blue) = 0;
    virtual void fill_rect(int id, const window_rect& rect) = 0;
    virtual void draw_text(int id, const char* text, const window_rect& rect) = 0;
};

// The host part of every control: the window's services and the control's id. Slots: 0 the
// destroying destructor, 1 handle, 2 paint (this SDK's order).
class control_base_class {
public:
    control_base_class(window_services_interface* services, int id) : services(services), id(id) {}
    virtual void* destroy(unsigned flags) = 0;
    // The user pressed the button or chose an item of the popup or of the button's menu.
    virtual void handle() {}
    // The host asks the control to draw its face; true when it drew it and the host draws nothing.
    virtual bool paint(const window_rect& rect) {
        (void)rect;
        return false;
    }

    window_services_interface* services;
    int id;

protected:
    ~control_base_class() = default; // never through a pointer to the base: destroy() ends it
};

// The control classes a plug-in derives from; the host tells them apart by how it made them.
class button_class : public implements<control_base_class> {
public:
    using implements::implements;
};

class popup_class : public implements<control_base_class> {
public:
    using implements::implements;
};

class static_text_class : public implements<control_base_class> {
public:
    using implements::implements;
};
