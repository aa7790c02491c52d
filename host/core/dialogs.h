// Host dialogs and the values the host keeps for dialog ids.
// Kept values persist in "tolvex-host.settings" in the application folder, a UTF-8 text file:
//   tolvex-host settings 1
//   dialog <id>            (decimal, as a signed 32-bit number)
//   item <id> <kind> <value>
// kind is the dialog_item_kind number; value is decimal for int/bool/choice, "%.9g" for real,
// and for text the text with '%', control bytes and 0x7F written as %XX. Unreadable lines are
// skipped, so a damaged file loses only what it damaged. The file is rewritten (through a
// temporary file and a rename) whenever a kept value changes.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/dialog.h"
#include "sdk/implements.h"

namespace reference_host {

class host_application;

// The host options dialog: item 0 (check box) "trace" makes the sample plug-ins trace their calls.
inline constexpr int options_dialog_id = 0x48000001;
inline constexpr int options_trace_item = 0;

// One item value, kept as the dialog holds it: numbers as text, texts in the plug-in code page.
struct item_value {
    dialog_item_kind kind = dialog_item_kind::integer;
    std::string value;
};

using item_values = std::map<int, item_value>;

// The kept values of every dialog id, with their file.
class dialog_store {
public:
    // path empty: nothing is read or written (values live in the process only)
    explicit dialog_store(std::string path = {});
    const std::string& path() const { return path_; }

    // The kept values of an id; null when the host keeps nothing for it.
    const item_values* find(int dialog_id) const;
    std::optional<item_value> find(int dialog_id, int item_id) const;
    void keep(int dialog_id, const item_values& values); // merges: items not given stay
    void keep(int dialog_id, int item_id, const item_value& value);
    void forget(int dialog_id);
    std::vector<int> ids() const;

    // Lines describing the kept values of an id for `show dialog ID` ("ITEM KIND VALUE", UTF-8).
    std::vector<std::string> describe(int dialog_id) const;

    bool load();       // false when the file is missing or unreadable (the store is then empty)
    bool save() const; // false when the file cannot be written
    // Told (once) when a change could not be written to the file.
    std::function<void(const std::string& path)> on_save_error;

private:
    void save_changed();
    std::string path_;
    std::map<int, item_values> kept_;
    bool save_error_told_ = false;
};

const char* item_kind_name(dialog_item_kind kind); // "integer", "check", "real", "choice", "text", ...

class dialog_impl : public implements<dialog_interface> {
public:
    dialog_impl(host_application& host, int dialog_id);

    void set_title(const char* title) override;
    void append_item(int id, dialog_item_kind kind, const char* label) override;
    void finish_items() override;
    bool ask() override;
    void get_bool(int id, bool& value) override;
    void get_int(int id, int& value) override;
    void get_float(int id, float& value) override;
    void get_choice(int id, int& value) override;
    bool get_text(int id, char* buffer, int size) override;
    void set_bool(int id, bool value) override;
    void set_int(int id, int value) override;
    void set_float(int id, float value) override;
    void set_choice(int id, int value) override;
    void set_text(int id, const char* value) override;
    void set_int_also(int id, int value) override;
    void set_bool_also(int id, bool value) override;
    void store_values() override;

    struct item {
        int id = 0;
        dialog_item_kind kind = dialog_item_kind::integer;
        std::string label; // plug-in code page
    };
    int dialog_id() const { return id_; }
    const std::string& title() const { return title_; } // plug-in code page
    const std::vector<item>& items() const { return items_; }
    const item_values& values() const { return values_; }
    // Sets an item from an answer's value text (UTF-8): numbers, "on"/"off"/"yes"/"no"/"true"/
    // "false" for check boxes, a choice's index or its choice text. Throws host_error on a bad value
    // or an unknown item.
    void set_from_answer(int item_id, const std::string& text);
    // The items with their current values, one line each (UTF-8), as `[dialog] TITLE` shows them:
    //   item 7 integer "Frame count" 30
    //   item 2 check "All frames" off
    //   item 0 choice "Action" 1 (0 "Still picture", 1 "Animation")
    //   item 24 text "Work folder" "C:\work\"
    //   item 0 group-begin "Rendering"
    // An item without a value shows "-"; a quote inside a quoted text is doubled.
    std::vector<std::string> item_lines() const;

private:
    const item* find_item(int id) const;
    void set_value(int id, dialog_item_kind kind, std::string value);
    const item_value* value_of(int id) const;

    host_application& host_;
    int id_;
    std::string title_;
    std::vector<item> items_;
    item_values values_;
};

} // namespace reference_host
