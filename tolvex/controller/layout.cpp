// The window's layout entry: every control of the window, in creation (and id) order.
#include <cstring>
#include <memory>
#include <string>

#include "controller/attribute_controls.h"
#include "controller/control_texts.h"
#include "controller/handler_guard.h"
#include "controller/startup.h"
#include "core/window_view.h"
#include "platform/platform.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// Builds the controller window: the layout entry reads the preferences, settles the window's
// rectangle, prepares the path tables and then has layout_builder create the controls row by row.
// Each control takes the next id and gets a handler object that the host comes to own, while
// shared variables keep plain pointers to some of them. Most positions are given relative to the
// control before, so the creation order fixes ids and places alike. The path tables must be ready
// before the rows, because the section rows hand their buffers to the host.
int after(int n) { return place_after + n; }
constexpr int same = place_same;
// factor / 100 times value, cut toward zero; exact where a floating-point product of a factor
// such as 4.6 would fall just below the whole number.
int hundredths(int factor, int value) { return factor * value / 100; }

// Both languages list the same entries in the same order, so a position in the menu means the same
// in either.
constexpr char settings_menu_english[] = "set Default setting|set Warning Options";
constexpr char settings_menu_japanese[] = "新規シーン用デフォルト設定|警告オプション設定";

constexpr char attribute_help_english[] = "Execute set custum attribute to selected shape";
constexpr char attribute_help_japanese[] = "選択している形状のカスタム属性の設定を行えます";

// The menu of section s's button: restore the camera, a separator, copy from each other section,
// compare with each other section, check the kept frames.
std::string section_menu(int section, bool ja) {
    // Every later piece brings its own leading '|', so this first one must not end with a
    // separator.
    std::string menu = ja ? "カメラを復帰(静止画のみ)|---" : "Restore Camera|---";
    for (int n = 0; n < section_count; ++n) {
        // The section's own number is left out, so an entry's place is not its section number: for
        // section 1, the first copy entry names section 0 and the second names section 2. The
        // compare entries follow the same pattern.
        if (n == section) continue;
        menu += ja ? format_text("|セクション%dから全てをコピー", n) : format_text("|Copy from section %d", n);
    }
    for (int n = 0; n < section_count; ++n) {
        if (n == section) continue;
        menu += ja ? format_text("|セクション %d と比較", n) : format_text("|Compare with section %d", n);
    }
    menu += ja ? "|退避フレームを確認" : "|Check kept frames";
    return menu;
}

// Creates controls and ties objects and texts to them. Each creating call advances id, and object
// and help then work on that id, so they must be called before the next control is created.
class layout_builder {
public:
    layout_builder(window_component& window, window_services_interface* services, bool ja)
        : window(window), ws(services), ja(ja) {}

    const char* text(const char* english, const char* japanese) const { return tr(ja, english, japanese); }

    int button(int x, int y, int width, int height, const char* caption) {
        ws->create_button(++id, x, y, width, height, caption);
        return id;
    }
    int popup(int x, int y, int width, const char* items) {
        ws->create_popup(++id, x, y, 0, width, items);
        return id;
    }
    int static_text(int x, int y, int width, int height, const char* caption) {
        ws->create_static_text(++id, x, y, width, height, caption);
        return id;
    }
    // The object of the control created last, registered with the host, which then owns it.
    template <class T, class... A>
    T* object(A&&... args) {
        // The unique_ptr holds the object until the host has registered it, so an exception from
        // the registration does not leak it. After release the host is the owner, and the returned
        // pointer must not be deleted.
        auto control = std::make_unique<T>(ws, id, std::forward<A>(args)...);
        ws->register_control(window_plugin_id, id, control.get());
        return control.release();
    }
    // The texts passed here are literals or constant arrays that last as long as the library, so
    // the host may keep the pointer without the copy that control_texts makes for temporary
    // strings.
    void help(const char* english, const char* japanese) { ws->set_control_help(id, text(english, japanese)); }

    void build();

private:
    void attribute_row(int col, int row_h);
    void command_row(int u, int col, int row_h);
    void effector_row(int col, int row_h);
    void section_row(int s, int col, int row_h);

    window_component& window;
    window_services_interface* ws;
    bool ja;
    // Incremented before use, so the first control gets id 1. The first three rows use ids 1 to 15
    // and each section row uses nine, so section 0 starts at 16 and section 1 at 25. A control
    // inserted in between shifts all later ids.
    int id = 0;
};

void layout_builder::build() {
    const int u = window.size_unit;
    // In a section row, the buttons from render to Action take 1.4 + 0.6 + 1 + 1 + 1 + 1 = 6
    // columns. The 34 covers the 12 wide number button, the gaps and a small right margin, so the
    // narrow window ends just after Action, with the movie and folder buttons beyond it.
    const int col = (narrow_width(u) - 34) / 6;
    // One and a half units, cut to a whole number: a unit of 15 gives 2250 / 100 = 22.
    const int row_h = hundredths(150, u);
    attribute_row(col, row_h);
    command_row(u, col, row_h);
    effector_row(col, row_h);
    for (int s = 0; s < section_count; ++s) section_row(s, col, row_h);
}

// First row: the attribute popup and the five attribute buttons.
void layout_builder::attribute_row(int col, int row_h) {
    popup(2, 0, hundredths(275, col), attribute_menu_text);
    attribute_menu = object<sel_attribute_menu_class>();
    help(attribute_help_english, attribute_help_japanese);
    for (int b = 0; b < attribute_button_count; ++b) {
        button(after(2), same, hundredths(275, col), row_h, no_attribute_caption);
        attribute_button_class* attribute = object<attribute_button_class>();
        attribute->iid = attribute_iid;
        attribute->assigned = 0;
        // The array order is the order in which remember_attribute looks for a free button, and
        // refresh_attribute_buttons takes an empty first entry as a sign that the buttons do not
        // exist yet.
        attribute_buttons[b] = attribute;
    }
}

// Second row: layout, reset, defaults and the default work folder.
void layout_builder::command_row(int u, int col, int row_h) {
    button(hundredths(550, col) + 27, after(4), hundredths(60, col), row_h, "@");
    object<but_change_button_class>(&window);
    help("Change window size", "ウインドウのサイズを変更します。");

    button(after(8), same, hundredths(150, col), row_h, "reset");
    object<reset_button_class>();
    help("Reset condition for non-executable rendering",
         "誤動作しレンダリングできないときにTOLVEXの状態をリセットします。");

    // Placed from the right edge of the wide window: this button's 3 columns, a gap of 4 and the
    // next button's 4 columns leave 2 at the edge, the same margin as on the left.
    button(wide_width(u) - 7 * col - 6, same, 3 * col, row_h, text("Default Action", "デフォルト設定"));
    object<but_TOLVEX_pref_button_class>(window.host, controller_settings_id, 0);
    help("Default setting for picture or animation-mode.", "TOLVEXのデフォルト設定を行います。");
    ws->set_popup_items(id, text(settings_menu_english, settings_menu_japanese));

    button(after(4), same, 4 * col, row_h, "none");
    // The section rows pass their own number as the last argument; -1 here ties the button to no
    // section.
    default_folder_button =
        object<work_folder_button_class>(window.host, default_work_folder, controller_settings_id, -1);
    refresh_folder_button(default_folder_button);
}

// Third row: the effector chain, then the two column headings.
void layout_builder::effector_row(int col, int row_h) {
    popup(2, after(2), hundredths(60, col), effector_slot_menu_text);
    effector_slot_menu = object<sel_num_menu_class>();
    ws->set_control_help(id, "");

    popup(after(2), same, hundredths(340, col) + 12, effector_menu_text);
    effector_menu = object<sel_effector_menu_class>();
    help(attribute_help_english, attribute_help_japanese);

    button(after(2), same, hundredths(225, col) + 8, row_h, text("Effector Setting", "エフェクタ設定"));
    object<but_pref_button_class>();
    help("Change Fennel Coat effector setting",
         "エフェクタ設定を行います。\n注意!!\nレンダリングのエフェクタで選択されていると、\nこちらの設定も連動しますが、\n"
         "選択されていないと、別設定となります。");

    // Both coordinates are absolute, unlike those of the other controls in this row. Two rows and
    // their gaps of 4 and 2 come before the row, so y lies 2 below its top: a row_h of 22 gives
    // 52.
    static_text(3 * col + hundredths(370, col) + 26, 2 * row_h + 8, hundredths(460, col), row_h,
                text("Movie File Name for save", "┌保存ムービーファイル┐"));
    object<simple_static_text_class>();
    help("You can entry save file name. Final still picture or animation file is over-writen to this file.",
         "ボタンを押してアニメーションモードのときの保存ムービーファイルを登録できます。このファイルに自動的に上書きします。");

    static_text(after(4 + hundredths(50, col)), same, hundredths(350, col), row_h,
                text("work folder", "┌ワークフォルダ┐"));
    object<simple_static_text_class>();
    help("You can entry work folder. Pre-effect and post-effect pictures are saved in this folder.",
         "ボタンを押してワークフォルダを登録できます。エフェクタ処理前、処理後の画像を格納するフォルダとなります。");
}

void layout_builder::section_row(int s, int col, int row_h) {
    const int settings_id = section_record_id_base + s;
    // Kept and effected results share result_buttons and result_table; the base keeps the two
    // groups apart, so one section fills two entries.
    const int effected = effected_index_base + s;
    host_interface* host = window.host;

    // Holds a single digit, so it works for sections 0 to 9; section 3 gives "3.".
    const char section_caption[3] = {static_cast<char>('0' + s), '.', '\0'};
    button(2, after(2), 12, row_h, section_caption);
    object<simple_button_class>(s);
    // The menu is a temporary string, so it goes through show_button_menu, which keeps a copy for
    // as long as the host may show it.
    show_button_menu(ws, id, section_menu(s, ja));

    button(after(0), same, hundredths(140, col), row_h, "render");
    object<render_button_class>(host, s);
    help("Execute rendering.", "レンダリングを行います。");

    button(after(4), same, hundredths(60, col), row_h, "sv");
    object<img_save_button_class>(s);
    help("Keep redering result(RGB and Z value)", "レンダリング結果を退避します。\nRGB値とz値が退避されます。");

    button(after(2), same, col, row_h, "load");
    result_buttons[s] = object<img_load_button_class>(s);
    result_table[s] = {1, s, settings_id, kept_name_pattern[s], result_help_buffers[s]};
    // The host receives the shared buffer itself, which outlives this call, and the same buffer is
    // entered in result_table.
    ws->set_control_help(id, result_help_buffers[s]);

    button(after(4), same, col, row_h, "exe");
    object<img_exe_button_class>(host, s);
    help("Execute effectors",
         "指定されたエフェクタを実行します。\nアニメーションモードでは、その後にムービーファイルを作成します。");

    button(after(2), same, col, row_h, "disp");
    result_buttons[effected] = object<img_load_button_class>(effected);
    result_table[effected] = {1, effected, settings_id, effected_name_pattern[s], result_help_buffers[effected]};
    ws->set_control_help(id, result_help_buffers[effected]);

    button(after(5), same, col, row_h, text("Action", "どうさ"));
    section_settings_buttons[s] = object<but_TOLVEX_pref_button_class>(host, settings_id, s);
    help("Setting for still picture or animation-mode.",
         "TOLVEXの静止画モードまたはアニメーションモードの設定を行います。この設定に従ってアニメーションおよびエフェクト処理が行われます。");
    ws->set_popup_items(id, text(settings_menu_english, settings_menu_japanese));

    button(after(4), same, 5 * col, row_h, " ");
    section_movie_buttons[s] = object<file_button_class>(host, s);
    refresh_movie_button(host, section_movie_buttons[s], section_movie_path[s]);

    button(after(4), same, 4 * col, row_h, "none");
    section_folder_buttons[s] = object<work_folder_button_class>(host, section_work_folder[s], settings_id, s);
    refresh_folder_button(section_folder_buttons[s]);
}

// Puts the window on screen below the host's title area, narrow and short unless it already is.
void settle_window_rect(window_component& window, window_services_interface* ws) {
    window_rect rect{};
    ws->get_window_rect(rect);
    // Must be taken before the corner is corrected, since afterwards it would be true for every
    // window.
    const bool placed = rect.left >= 0 && rect.top >= 30;
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 30) rect.top = 30;
    // A moved corner also needs new right and bottom edges: a window from -40 to 360 would
    // otherwise shrink from 400 to 360. A well placed window of the first width keeps its height.
    if (!(placed && rect.right - rect.left == window.first_size.width)) {
        rect.right = rect.left + window.first_size.width;
        rect.bottom = rect.top + window.first_size.height;
    }
    ws->set_window_rect(rect);
}

// The pattern and path tables start empty in a process; init_work_paths fills them once, so a
// window opened again keeps them.
void prepare_path_tables() {
    // Clearing is limited to the time before initialisation, because later these tables hold names
    // in use and help texts already handed to the host.
    if (!paths_initialised) {
        for (int s = 0; s <= section_count; ++s) {
            std::memset(kept_name_pattern[s], 0, path_size);
            std::memset(result_help_buffers[s], 0, path_size);
            std::memset(effected_name_pattern[s], 0, path_size);
            std::memset(section_movie_path[s], 0, path_size);
        }
    }
    char folder[path_size];
    temp_folder_path(folder, sizeof folder);
    init_work_paths(folder);
}

} // namespace

void temp_folder_path(char* out, size_t size) {
    char folder[path_size];
    // Without a host folder the result is a relative path made of work_folder_name and the
    // separator.
    if (!platform::host_app_folder(folder, path_size - 1)) folder[0] = '\0';
    const char tail[] = {platform::path_separator, '\0'};
    // The folder and work_folder_name are joined as they are; only the end of the path gets a
    // separator here.
    copy_text(out, size, folder);
    append_text(out, size, work_folder_name);
    append_text(out, size, tail);
}

void window_component::layout() {
    // An exception from any step is reported and ends the layout there, so the controls created
    // before it remain.
    run_handler([&] {
        const bool ja = host->is_japanese_mode();
        english_texts = !ja;
        // A host that is already set stays, so opening another window does not replace the one the
        // handlers use.
        if (!host_app) host_app = host;
        window_services_interface* ws = host->get_window_services();
        if (!ws) return;
        read_preference();
        update_size_answers();
        settle_window_rect(*this, ws);
        prepare_path_tables();
        controls_window = this;
        layout_builder(*this, ws, ja).build();
    });
}

} // namespace tolvex
