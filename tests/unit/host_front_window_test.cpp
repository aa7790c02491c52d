// The reference host's window services: placement codes, the control registry, events,
// self-painted faces and the SVG picture of the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/svg_snapshot.h"
#include "front/terminal.h"
#include "front/window_services_impl.h"
#include "tolvex/platform/host_boundary.h"

using namespace reference_host;
using tolvex::platform::host_call;

namespace {

// A control that records what its handler saw and whether it was deleted.
struct probe : button_class {
    // The log is borrowed, not owned, and the destructor still writes to it. A test must declare
    // it before the window, so that it outlives the controls the window deletes.
    probe(window_services_interface* s, int id, std::vector<std::string>* log) : button_class(s, id), log(log) {}
    ~probe() override { log->push_back("deleted " + std::to_string(id)); }
    // Value and choice are asked of the services while the handler runs, so a log line shows what
    // the window had already set by then.
    void handle() override {
        log->push_back("handle " + std::to_string(id) + " value " + std::to_string(services->get_control_value(id)) +
                       " choice " + std::to_string(services->get_menu_choice(id)));
    }
    std::vector<std::string>* log;
};

// A control that paints its face the way a plug-in's layout button does.
struct painter : button_class {
    using button_class::button_class;
    // The painter interface is asked for anew on each paint, because the window refuses it outside
    // one. If it is refused, the face counts as not painted by the control.
    bool paint(const window_rect& r) override {
        void* found = nullptr;
        if (services->QueryInterface(control_painter_iid, &found) != 0) return false;
        auto* p = static_cast<control_painter_interface*>(found);
        p->set_color(id, 1.0f, 1.0f, 0.7f);
        // The rectangle passed in is in window coordinates, and so are the insets taken from it.
        // For a control at 164,19,179,34 the fill is 166,21,177,32 and the text box 168,23,175,30.
        p->fill_rect(id, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
        p->set_color(id, 0, 0, 0);
        p->draw_text(id, "@", {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
        // Gives back the reference that QueryInterface handed out; the early return above has none
        // to give back.
        p->Release();
        return true;
    }
};

// Order is left, top, right, bottom. Comparing one string checks four edges at once and shows the
// whole rectangle when a test fails.
std::string rect_text(const window_rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace

TEST(HostFrontPlacement, CodesResolveAgainstThePreviousControl) {
    // The fields same and far are the previous control's near coordinate and far edge on one axis.
    // The same function therefore serves left with right and top with bottom.
    struct row {
        int code, same, far, expected;
    } rows[] = {
        {17, 100, 150, 17},                          // plain pixel value
        {0, 100, 150, 0},
        {place_same, 100, 150, 100},                 // same coordinate
        {place_after, 100, 150, 150},                // far edge
        {place_after + 4, 100, 150, 154},            // far edge plus n
        {place_after - 3, 100, 150, 147},            // a negative n
        {place_same + 5, 100, 150, 105},
        {-20, 100, 150, -20},                        // negative pixels stay pixels
        {place_after + 0x08000000, 100, 150, place_after + 0x08000000}, // outside the code range
    };
    for (const row& r : rows)
        EXPECT_EQ(resolve_placement(r.code, r.same, r.far), r.expected) << "code " << std::hex << r.code;
}

TEST(HostFrontPlacement, ARowOfControlsLandsOnItsPixels) {
    window_services_impl w;
    // The first two rows of a window: a popup, five buttons after +2, a second row below +4.
    w.create_popup(1, 2, 0, 0, 68, "Custum Attr|A|B");
    // Each left edge is the previous right edge plus 2: the popup ends at 2 + 68 = 70, so button 2
    // spans 72 to 140 and button 3 starts at 142. The top stays at the popup's 0.
    for (int id = 2; id <= 6; ++id) w.create_button(id, place_after + 2, place_same, 68, 15, "--------");
    // Here the left is a plain pixel value while the top is a code, so the axes resolve
    // independently: the first row ends at 15, and 15 + 4 gives 19.
    w.create_button(7, 164, place_after + 4, 15, 15, "@");
    w.create_button(8, place_after + 8, place_same, 37, 15, "reset");
    // Both axes step past the reset button at 187,19,224,34: left is 224 + 4 = 228 and top is 34 +
    // 2 = 36.
    w.create_static_text(9, place_after + 4, place_after + 2, 50, 15, "heading");
    std::vector<std::string> expected = {"2,0,70,15",     "72,0,140,15",   "142,0,210,15", "212,0,280,15",
                                         "282,0,350,15",  "352,0,420,15",  "164,19,179,34", "187,19,224,34",
                                         "228,36,278,51"};
    // Must stop the test on a mismatch, since the loop below indexes the controls by the length of
    // the expected list.
    ASSERT_EQ(w.controls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rect_text(w.controls()[i]->rect), expected[i]) << "control " << w.controls()[i]->id;
    // The first control of a window places codes against an empty rectangle at 0,0.
    window_services_impl fresh;
    // With nothing before it, place_after + 3 is 0 + 3 and place_same is 0.
    fresh.create_button(1, place_after + 3, place_same, 10, 10, "x");
    EXPECT_EQ(rect_text(fresh.at(1).rect), "3,0,13,10");
}

TEST(HostFrontRegistry, OwnsControlsAndKeepsTheirTexts) {
    std::vector<std::string> log;
    {
        // The window lives in a block of its own so that the deletions its end causes can be read
        // from the log afterwards.
        window_services_impl w;
        w.create_button(1, 0, 0, 40, 15, "one");
        w.create_popup(2, place_after, place_same, 0, 40, "a|b|c");
        w.create_static_text(3, place_after, place_same, 40, 15, "three");
        // The window takes ownership of the object here; the test must not delete it.
        w.register_control(0x42000200, 1, new probe(&w, 1, &log));
        w.register_control(0x42000200, 2, new probe(&w, 2, &log));
        w.set_control_help(1, "help one");
        w.set_control_label(1, "uno");
        // Values of a popup are item numbers counted from 0. The value 2 outlasts the change of
        // items below, so the popup ends up showing "f", item 2 of d, e, f, g.
        w.set_control_value(2, 2);
        w.set_popup_items(1, "x|y");      // a button's popup items are its menu
        w.set_button_menu(1, "p|q|r");    // the last menu given counts
        w.set_popup_items(2, "d|e|f|g");
        w.refresh_control(1);
        w.refresh_control(1);
        w.refresh_window();

        const control_record& b = w.at(1);
        EXPECT_EQ(b.kind, control_kind::button);
        EXPECT_EQ(b.caption, "uno");
        EXPECT_EQ(b.help, "help one");
        EXPECT_EQ(b.menu_list(), (std::vector<std::string>{"p", "q", "r"}));
        // Each request counts, even when nothing changed between the two.
        EXPECT_EQ(b.refresh_count, 2);
        EXPECT_EQ(b.plugin_id, 0x42000200);
        const control_record& p = w.at(2);
        EXPECT_EQ(p.rect.bottom - p.rect.top, window_services_impl::row_height);
        EXPECT_EQ(p.shown_text(), "f");
        EXPECT_EQ(w.at(3).kind, control_kind::static_text);
        EXPECT_EQ(w.at(3).object, nullptr);
        EXPECT_EQ(w.refresh_window_count(), 1);
        // An id without a control gives a null pointer from find, not an exception.
        EXPECT_EQ(w.find(4), nullptr);
        // Creating, registering, setting and refreshing controls neither ran a handler nor deleted
        // an object.
        EXPECT_TRUE(log.empty());
    }
    // The window's end deletes the objects, last created first.
    EXPECT_EQ(log, (std::vector<std::string>{"deleted 2", "deleted 1"}));
}

TEST(HostFrontRegistry, RefusesWhatNoHostWouldAccept) {
    std::vector<std::string> log;
    window_services_impl w;
    w.create_button(1, 0, 0, 40, 15, "one");
    w.create_static_text(2, 0, 0, 40, 15, "two");
    w.register_control(1, 1, new probe(&w, 1, &log));
    // An id can be used once in a window; a second control under it is refused rather than
    // replacing the first.
    EXPECT_THROW(host_call([&] { w.create_button(1, 0, 0, 1, 1, "again"); }), host_error);
    EXPECT_THROW(host_call([&] { w.create_button(5, 0, 0, -1, 1, "negative"); }), host_error);
    // A refused registration still takes the object: it is deleted, not leaked.
    EXPECT_THROW(host_call([&] { w.register_control(1, 1, new probe(&w, 11, &log)); }), host_error);
    // No control has the id 9, so there is nothing to attach the object to.
    EXPECT_THROW(host_call([&] { w.register_control(1, 9, new probe(&w, 19, &log)); }), host_error);
    // Probe 1 is missing from the list: the refused second registration left the first object in
    // place.
    EXPECT_EQ(log, (std::vector<std::string>{"deleted 11", "deleted 19"}));
    EXPECT_THROW(host_call([&] { w.set_control_value(9, 1); }), host_error);
    EXPECT_THROW(host_call([&] { w.get_control_value(9); }), host_error);
    EXPECT_THROW(host_call([&] { w.set_button_menu(2, "a|b"); }), host_error);
    EXPECT_THROW(host_call([&] { w.set_popup_items(2, "a|b"); }), host_error);
    // The right edge, 5, lies left of the left edge, 10.
    EXPECT_THROW(host_call([&] { w.set_window_rect({10, 10, 5, 20}); }), host_error);
    EXPECT_THROW(host_call([&] { w.draw_fill_rect(1, {0, 0, 1, 1}); }), host_error); // outside paint
    // Starts out non-null so that the null check below proves the refused query cleared it.
    void* painter = &w;
    EXPECT_EQ(w.QueryInterface(control_painter_iid, &painter), unknown_interface::no_interface); // the same
    EXPECT_EQ(painter, nullptr);
    EXPECT_THROW(w.press(2), host_error);                        // a static text has no handler to press
    EXPECT_THROW(w.choose(1, 0), host_error);                    // not a popup
}

TEST(HostFrontRegistry, EventsSetTheValueOrChoiceBeforeTheHandler) {
    std::vector<std::string> log;
    window_services_impl w;
    w.create_button(1, 0, 0, 40, 15, "menu button");
    w.create_popup(2, 0, 20, 0, 40, "none|first|second");
    w.register_control(0, 1, new probe(&w, 1, &log));
    w.register_control(0, 2, new probe(&w, 2, &log));
    // The separator takes up a number of its own, so "Copy from section 1" is item 2.
    w.set_button_menu(1, "Restore Camera|---|Copy from section 1");

    // Choosing from a button's menu leaves the button's value at 0 and hands the handler only the
    // choice.
    w.choose_menu(1, 2);
    w.press(1); // a plain press has no menu choice
    // For a popup the chosen item becomes the value as well as the choice, which is why the
    // handler logs 1 for both.
    w.choose(2, 1);
    // Three items are numbered 0 to 2, so 3 is the first number out of range. The refused events
    // add no line to the log checked below.
    EXPECT_THROW(w.choose(2, 3), host_error);
    EXPECT_THROW(w.choose_menu(1, 3), host_error);
    EXPECT_EQ(log, (std::vector<std::string>{"handle 1 value 0 choice 2", "handle 1 value 0 choice -1",
                                             "handle 2 value 1 choice 1"}));

    // A word is taken as an item number first and as an item's exact text otherwise. With three
    // items "3" is out of range, "Second" fails on its capital, and the eleven-digit number is
    // more than a 32-bit int holds; each gives -1.
    struct row {
        const char* word;
        int expected;
    } rows[] = {{"0", 0}, {"2", 2}, {"3", -1}, {"second", 2}, {"Second", -1}, {"", -1}, {"99999999999", -1}};
    auto items = w.at(2).item_list();
    for (const row& r : rows) EXPECT_EQ(window_services_impl::find_item(items, r.word), r.expected) << r.word;
    // A number is an item number even where another item reads like it.
    EXPECT_EQ(window_services_impl::find_item({"1", "2", "3"}, "1"), 1);
    // Out of range as a number, "3" is not then tried as text, although item 2 reads exactly that.
    EXPECT_EQ(window_services_impl::find_item({"1", "2", "3"}, "3"), -1);
}

TEST(HostFrontRegistry, FrameRectStartsWhereTheWindowRectDoesAndHasItsFrame) {
    window_services_impl w({-30, 5, 159, 116});
    window_rect r{}, f{};
    w.get_window_rect(r);
    w.get_window_frame_rect(f);
    EXPECT_EQ(rect_text(r), "-30,5,159,116");
    EXPECT_EQ(f.left, r.left);
    EXPECT_EQ(f.top, r.top);
    // The window rectangle has the frame's corner but the size of the content, so the frame's
    // extra width and height show only at the right and bottom.
    EXPECT_EQ(f.right, r.right + 2 * window_services_impl::border);
    EXPECT_EQ(f.bottom, r.bottom + window_services_impl::title_height + window_services_impl::border);
    w.set_window_rect({0, 30, 189, 141});
    w.get_window_rect(r);
    EXPECT_EQ(rect_text(r), "0,30,189,141");
    // Placing the window at its frame's corner moves nothing.
    w.get_window_frame_rect(f);
    // The content size, 189 by 111, is added to the frame's corner. Passing the frame's own right
    // and bottom would make the window grow by its frame.
    w.set_window_rect({f.left, f.top, f.left + 189, f.top + 111});
    w.get_window_rect(r);
    EXPECT_EQ(rect_text(r), "0,30,189,141");
}

TEST(HostFrontPaint, SelfPaintedFacesAreRecordedAndDrawn) {
    window_services_impl w({0, 30, 189, 141});
    w.create_button(7, 164, 19, 15, 15, "@");
    w.create_button(8, place_after + 8, place_same, 37, 15, "reset");
    w.register_control(0, 7, new painter(&w, 7));
    // A plain button that does not paint, the counterpart to the painter above.
    w.register_control(0, 8, new button_class(&w, 8));
    // Refreshing the control is what runs its paint and records the calls; no picture is needed
    // for that.
    w.refresh_control(7);

    const control_record& c = w.at(7);
    ASSERT_TRUE(c.paints_itself);
    // One entry per drawing call, in call order: color, fill, color, text. The indexes below
    // depend on it.
    ASSERT_EQ(c.face.size(), 4u);
    EXPECT_EQ(c.face[0].what, draw_call::op::color);
    EXPECT_FLOAT_EQ(c.face[0].blue, 0.7f);
    EXPECT_EQ(c.face[1].what, draw_call::op::fill);
    EXPECT_EQ(rect_text(c.face[1].rect), "166,21,177,32");
    EXPECT_EQ(c.face[3].what, draw_call::op::text);
    EXPECT_EQ(c.face[3].text, "@");
    EXPECT_EQ(rect_text(c.face[3].rect), "168,23,175,30");
    // Painting the whole window must not mark a control as self-painted when its object draws
    // nothing.
    w.paint_all();
    EXPECT_FALSE(w.at(8).paints_itself);
    EXPECT_TRUE(w.at(8).face.empty());

    std::string svg = window_svg(w);
    // A blue of 0.7 is 178.5 of 255 and comes out as 179, hex b3.
    EXPECT_NE(svg.find("fill=\"#ffffb3\""), std::string::npos) << svg; // (1, 1, 0.7)
    // Face coordinates are the control's own: the fill starts 2 pixels in.
    EXPECT_NE(svg.find("<rect x=\"2\" y=\"2\" width=\"11\" height=\"11\" fill=\"#ffffb3\"/>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">@</text>"), std::string::npos);
}

TEST(HostFrontSvg, RootIsTheWindowRectangleAndOnlyVisibleControlsAreDrawn) {
    window_services_impl w({100, 50, 289, 161}); // 189 x 111
    w.create_button(1, 2, 0, 140, 15, "Fish & <Chips> \"q\"");
    w.create_popup(2, 2, 20, 0, 60, "none|second item");
    w.set_control_value(2, 1);
    // Runs from 150 to 230 across a window 189 wide, so only its left part is inside.
    w.create_static_text(3, 150, 40, 80, 15, "cut at the edge");
    w.create_button(4, 300, 0, 110, 15, "beyond the right edge");
    // Its top, 140, lies below the window's height of 111.
    w.create_button(5, 2, 140, 110, 15, "below the bottom");
    w.set_control_help(1, "line one\nline two");

    std::string svg = window_svg(w);
    // The size is the difference of the edges, 289 - 100 and 161 - 50; the window's position on
    // the screen does not enter the picture.
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"189\" height=\"111\" viewBox=\"0 0 189 111\">"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("Fish &amp; &lt;Chips&gt; &quot;q&quot;"), std::string::npos);
    EXPECT_EQ(svg.find("<Chips>"), std::string::npos);
    EXPECT_NE(svg.find("<title>line one line two</title>"), std::string::npos);
    EXPECT_NE(svg.find(">second item</text>"), std::string::npos); // the popup shows its current item
    EXPECT_NE(svg.find("cut at the edge"), std::string::npos);      // partly visible: drawn, clipped
    EXPECT_EQ(svg.find("beyond the right edge"), std::string::npos);
    EXPECT_EQ(svg.find("below the bottom"), std::string::npos);
    EXPECT_NE(svg.find("data-id=\"3\" data-kind=\"static\""), std::string::npos);

    // Widening the window brings the right-hand control in.
    w.set_window_rect({100, 50, 522, 229});
    // The string is a picture of one moment, so it has to be made again after the window changes.
    svg = window_svg(w);
    // 522 - 100 is 422 and 229 - 50 is 179, which now takes in the button at left 300 and the one
    // at top 140.
    EXPECT_NE(svg.find("width=\"422\" height=\"179\""), std::string::npos);
    EXPECT_NE(svg.find("beyond the right edge"), std::string::npos);
    EXPECT_NE(svg.find("below the bottom"), std::string::npos);
}

TEST(HostFrontSvg, LabelsWiderThanTheirControlsAreSqueezedWholeOrCutVisibly) {
    // Tall enough for every row: the seventh control sits at 140 and ends at 155, so none is left
    // out for lying outside.
    window_services_impl w({0, 0, 400, 200});
    struct row {
        control_kind kind;
        int width;
        const char* label;
        const char* drawn;  // the text element's text
        const char* length; // its textLength; null: none
    };
    // A label slightly too wide stays whole and is squeezed to the control's width less 4, as in
    // 25 - 4 = 21. A much wider one is cut, ends in an ellipsis (the bytes e2 80 a6) and still
    // carries a length, whose number is left open here.
    const row rows[] = {
        {control_kind::button, 60, "render", ">render</text>", nullptr},
        // about 27 pixels, squeezed into 26 (30 - 4 of margin)
        {control_kind::button, 30, "Reset", ">Reset</text>", "textLength=\"26\""},
        {control_kind::button, 25, "Action", ">Action</text>", "textLength=\"21\""},
        {control_kind::button, 40, "Copy from section 0", ">Copy fro\xe2\x80\xa6</text>", "textLength=\""},
        {control_kind::static_text, 50, "QUENBRIXEL_Eff0_0000.txt", ">QUENBRIXE\xe2\x80\xa6</text>", "textLength=\""},
        {control_kind::popup, 60, "none|Glow + Colour grade", ">Glow + Colo\xe2\x80\xa6</text>", "textLength=\""},
        // Japanese (in the host's code page), 9 pixels a character: cut at a character, never inside
        // one; the picture is UTF-8
        {control_kind::button, 40, "ワークフォルダ", ">\xe3\x83\xaf\xe3\x83\xbc\xe3\x82\xaf\xe3\x83\x95\xe2\x80\xa6</text>",
         "textLength=\""},
    };
    int id = 1;
    for (const row& r : rows) {
        if (r.kind == control_kind::button) w.create_button(id, 0, id * 20, r.width, 15, r.label);
        else if (r.kind == control_kind::popup) {
            w.create_popup(id, 0, id * 20, 0, r.width, r.label);
            // Selects the long second item; at value 0 the popup would show "none".
            w.set_control_value(id, 1);
        } else
            w.create_static_text(id, 0, id * 20, r.width, 15, r.label);
        ++id;
    }
    const std::string svg = window_svg(w);
    id = 1;
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // Ids are counted again in the order of creation. The closing quote belongs to the search
        // text, so that an id cannot match a longer one that begins with it.
        const size_t at = svg.find("data-id=\"" + std::to_string(id++) + "\"");
        ASSERT_NE(at, std::string::npos);
        // Cuts out the text from this control's id to the next closing svg tag, so that a
        // neighbour's label or length cannot satisfy the checks.
        const std::string control = svg.substr(at, svg.find("</svg>", at) - at);
        EXPECT_NE(control.find(r.drawn), std::string::npos) << control;
        if (r.length) {
            EXPECT_NE(control.find(r.length), std::string::npos) << control;
            EXPECT_NE(control.find("lengthAdjust=\"spacingAndGlyphs\""), std::string::npos) << control;
            // the length the viewer fits the text to lies inside the control
            const size_t l = control.find("textLength=\"");
            ASSERT_NE(l, std::string::npos);
            // The 12 skips the characters of textLength=" itself; stod then reads up to the
            // closing quote.
            EXPECT_LE(std::stod(control.substr(l + 12)), r.width) << control;
        } else {
            // A label that fits keeps its natural width, so no length may be given for it.
            EXPECT_EQ(control.find("textLength"), std::string::npos) << control;
        }
    }
}

TEST(HostFrontSvg, TextsThatAreNotXmlBecomeSafe) {
    // Control bytes and broken UTF-8 must not make the file unreadable.
    std::string raw = std::string("a\x01") + "b\xff" + "c";
    // The raw text is joined from pieces because a hex escape in C++ takes in every hex digit that
    // follows: written together, \x01b would be a single escape.
    std::string t = xml_text(raw);
    EXPECT_EQ(t.find('\x01'), std::string::npos);
    EXPECT_EQ(t.find('\xff'), std::string::npos);
    // Text that is already valid passes through valid_utf8 unchanged, so equality shows that
    // xml_text left no broken sequence.
    EXPECT_EQ(valid_utf8(t), t);
    EXPECT_EQ(xml_text("'&'"), "&apos;&amp;&apos;");
}
