// The control classes of the controller window. Handlers live with the Part of the window they
// serve: section and window controls, attribute and effector-chain controls, settings buttons.
#pragma once
#include "core/state.h"

namespace tolvex {

// The layout creates it with just the window services and the control id, so the inherited
// constructor is enough, and keeps the instance in attribute_menu so that the start-up pass can
// set its items later.
class sel_attribute_menu_class : public popup_class {
public:
    using popup_class::popup_class;
    void handle() override;
};

class attribute_button_class : public button_class {
public:
    attribute_button_class(window_services_interface* s, int id) : button_class(s, id) {}
    void handle() override;
    interface_id iid = attribute_iid;
    int32_t assigned = 0; // position in attribute_list counted from 1, 0 none
};

class but_change_button_class : public button_class {
public:
    but_change_button_class(window_services_interface* s, int id, window_component* w) : button_class(s, id), window(w) {}
    void handle() override;
    bool paint(const window_rect& rect) override;
    // The handler calls through this pointer without a null test and does not own it, so the
    // window must outlive the button.
    window_component* window;
};

class reset_button_class : public button_class {
public:
    using button_class::button_class;
    void handle() override;
};

class but_TOLVEX_pref_button_class : public button_class {
public:
    but_TOLVEX_pref_button_class(window_services_interface* s, int id, host_interface* h, int32_t settings_id, int32_t section)
        : button_class(s, id), host(h), settings_id(settings_id), section(section) {}
    void handle() override;
    // May be null: the handler then falls back on host_app and does nothing when that is null too.
    host_interface* host;
    int32_t settings_id; // controller_settings_id for the defaults button
    // Passed to edit_section_settings; the defaults button holds 0 here and its branch of the
    // handler does not read it.
    int32_t section;
};

class work_folder_button_class : public button_class {
public:
    work_folder_button_class(window_services_interface* s, int id, host_interface* h, char* folder, int32_t settings_id, int32_t section)
        : button_class(s, id), host(h), folder(folder), settings_id(settings_id), section(section) {}
    void handle() override;
    host_interface* host;
    // A pointer into shared storage, not a copy: the folder picked by the handler is written
    // through it, so the buffer must hold path_size characters.
    char* folder; // default_work_folder or section_work_folder[section]
    int32_t settings_id;
    // The handler branches on the sign: below 0 it edits the controller settings, otherwise the
    // section record stored under settings_id.
    int32_t section; // -1 for default_folder_button
};

class sel_num_menu_class : public popup_class {
public:
    using popup_class::popup_class;
    void handle() override;
};

class sel_effector_menu_class : public popup_class {
public:
    using popup_class::popup_class;
    void handle() override;
};

class but_pref_button_class : public button_class {
public:
    using button_class::button_class;
    void handle() override;
};

class simple_static_text_class : public static_text_class {
public:
    using static_text_class::static_text_class;
};

class simple_button_class : public button_class {
public:
    simple_button_class(window_services_interface* s, int id, int32_t section) : button_class(s, id), section(section) {}
    void handle() override;
    int32_t section;
};

class render_button_class : public button_class {
public:
    // section indexes the name tables directly, and the effected result lies effected_index_base
    // further on: with a base of 10, section 3 takes result_help_buffers[3] for the kept result
    // and result_help_buffers[13] for the effected one. The pointers alias the shared tables, so
    // section must be a valid index at construction.
    render_button_class(window_services_interface* s, int id, host_interface* h, int32_t section)
        : button_class(s, id), host(h), section(section), settings_id(section_record_id_base + section),
          kept_pattern(kept_name_pattern[section]), reload_help(result_help_buffers[section]),
          result_index(effected_index_base + section), settings_id_2(section_record_id_base + section),
          effected_pattern(effected_name_pattern[section]), show_help(result_help_buffers[effected_index_base + section]) {}
    void handle() override;
    host_interface* host;
    int32_t section;
    int32_t settings_id;
    char* kept_pattern;
    char* reload_help;
    int32_t result_index;
    int32_t settings_id_2;
    char* effected_pattern;
    char* show_help;
};

class img_exe_button_class : public button_class {
public:
    img_exe_button_class(window_services_interface* s, int id, host_interface* h, int32_t section)
        : button_class(s, id), host(h), section(section), settings_id(section_record_id_base + section),
          kept_pattern(kept_name_pattern[section]), result_index(effected_index_base + section),
          settings_id_2(section_record_id_base + section), effected_pattern(effected_name_pattern[section]),
          show_help(result_help_buffers[effected_index_base + section]) {}
    void handle() override;
    host_interface* host;
    int32_t section;
    int32_t settings_id;
    char* kept_pattern;
    int32_t result_index;
    int32_t settings_id_2;
    char* effected_pattern;
    char* show_help;
};

class img_save_button_class : public button_class {
public:
    img_save_button_class(window_services_interface* s, int id, int32_t section)
        : button_class(s, id), kind(0), section(section), settings_id(section_record_id_base + section),
          kept_pattern(kept_name_pattern[section]), reload_help(result_help_buffers[section]) {}
    void handle() override;
    // 0 here and 1 in img_load_button_class; the entries the layout puts in result_table start
    // with 1 as well.
    int32_t kind;
    int32_t section;
    int32_t settings_id;
    char* kept_pattern;
    char* reload_help;
};

// "load" (result index s) and "disp" (result index 10 + s).
class img_load_button_class : public button_class {
public:
    // One class serves both buttons. The remainder recovers the section and the comparison picks
    // the table: with a base of 10, index 4 gives section 4 and kept_name_pattern[4], while 14
    // gives section 4 and effected_name_pattern[4]. Both end up with the same settings_id. This
    // holds while there are no more than 10 sections.
    img_load_button_class(window_services_interface* s, int id, int32_t result_index)
        : button_class(s, id), kind(1), result_index(result_index),
          settings_id(section_record_id_base + result_index % effected_index_base),
          pattern(result_index >= effected_index_base ? effected_name_pattern[result_index - effected_index_base]
                                                      : kept_name_pattern[result_index]),
          help(result_help_buffers[result_index]) {}
    void handle() override;
    bool is_effected() const { return result_index >= effected_index_base; }
    int32_t section() const { return result_index % effected_index_base; }
    int32_t kind;
    int32_t result_index;
    int32_t settings_id;
    char* pattern;
    // The same buffer that the layout hands to set_control_help for this button.
    char* help;
};

class file_button_class : public button_class {
public:
    // path aliases section_movie_path[section], so a file chosen by the handler changes the table
    // itself, and the caption is refreshed from that same string.
    file_button_class(window_services_interface* s, int id, host_interface* h, int32_t section)
        : button_class(s, id), host(h), path(section_movie_path[section]),
          settings_id(section_record_id_base + section), section(section) {}
    void handle() override;
    host_interface* host;
    char* path;
    int32_t settings_id;
    int32_t section;
};

} // namespace tolvex
