/*
 * Runs plug-in dialogs as text and remembers their values by dialog id. append_item and
 * finish_items fill a dialog's values_ from the store, the plug-in may set its own over them, and
 * ask prints the items, takes an answer and applies it item by item. store_values then merges the
 * result into the store, which rewrites its file at once. Texts are held in the plug-in code page
 * and turned into UTF-8 for the file and the terminal. A dialog with id 0 neither reads nor
 * changes the store.
 */
#include "core/dialogs.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_text.h"
#include "core/host_application.h"
#include "core/text_codec.h"
#include "tolvex/platform/platform.h"

namespace reference_host {

namespace {

// Accepts a text only when strtoll uses it up, so "12x" and an empty text fail. errno is cleared
// first because strtoll sets it on overflow but does not reset it. value may be changed even when
// the result is false.
bool parse_int(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0' && errno == 0;
}

// On failure value keeps what it had, unlike in parse_int.
bool parse_float(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (!end || *end != '\0') return false;
    value = static_cast<float>(d);
    return true;
}

std::string int_text(long long v) { return std::to_string(v); }
std::string float_text(float v) {
    char buf[40];
    // Nine significant digits bring back the same float when read again: 0.1f becomes 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// load checks this before it casts the number; it relies on group_end being the last kind.
bool valid_kind(long long k) { return k >= 0 && k <= static_cast<int>(dialog_item_kind::group_end); }

bool has_value(dialog_item_kind kind) {
    return kind != dialog_item_kind::group_begin && kind != dialog_item_kind::group_end;
}

// The choices of a choice label "Label/choice 0/choice 1/...".
std::vector<std::string> choices_of(const std::string& label) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = label.find('/', start);
        parts.push_back(label.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The first part is the label itself: "Action/Still picture/Animation" leaves two choices,
    // numbered 0 and 1, and a label without a slash leaves none.
    if (!parts.empty()) parts.erase(parts.begin());
    return parts;
}

} // namespace

const char* item_kind_name(dialog_item_kind kind) {
    switch (kind) {
    case dialog_item_kind::integer: return "integer";
    case dialog_item_kind::check_box: return "check";
    case dialog_item_kind::real_number: return "real";
    case dialog_item_kind::choice: return "choice";
    case dialog_item_kind::text: return "text";
    case dialog_item_kind::group_begin: return "group-begin";
    case dialog_item_kind::group_end: return "group-end";
    }
    return "?";
}

// ---- dialog_store ----

dialog_store::dialog_store(std::string path) : path_(std::move(path)) {}

// The pointer goes into the map: it outlives later keep calls, as map nodes do not move, but not a
// forget of that id or a load.
const item_values* dialog_store::find(int dialog_id) const {
    auto it = kept_.find(dialog_id);
    return it == kept_.end() ? nullptr : &it->second;
}

std::optional<item_value> dialog_store::find(int dialog_id, int item_id) const {
    const item_values* values = find(dialog_id);
    if (!values) return std::nullopt;
    auto it = values->find(item_id);
    if (it == values->end()) return std::nullopt;
    return it->second;
}

void dialog_store::keep(int dialog_id, const item_values& values) {
    // Without this return an empty set would create an entry with no items and rewrite the file.
    if (values.empty()) return;
    auto& kept = kept_[dialog_id];
    for (const auto& [id, v] : values) kept[id] = v;
    save_changed();
}

// After a failed write the values stay in memory and the next change tries again, but
// on_save_error is called just for the first failure, as the flag is not reset.
void dialog_store::save_changed() {
    if (save() || save_error_told_) return;
    save_error_told_ = true;
    if (on_save_error) on_save_error(path_);
}

void dialog_store::keep(int dialog_id, int item_id, const item_value& value) {
    kept_[dialog_id][item_id] = value;
    save_changed();
}

void dialog_store::forget(int dialog_id) {
    if (kept_.erase(dialog_id)) save_changed();
}

std::vector<int> dialog_store::ids() const {
    std::vector<int> out;
    for (const auto& [id, v] : kept_) out.push_back(id);
    return out;
}

std::vector<std::string> dialog_store::describe(int dialog_id) const {
    std::vector<std::string> lines;
    const item_values* values = find(dialog_id);
    if (!values) return lines;
    for (const auto& [id, v] : *values) {
        std::string value = v.kind == dialog_item_kind::text ? "\"" + plugin_to_utf8(v.value.c_str()) + "\"" : v.value;
        lines.push_back(std::to_string(id) + " " + item_kind_name(v.kind) + " " + value);
    }
    return lines;
}

bool dialog_store::load() {
    // Cleared before the checks, so a false return leaves an empty store.
    kept_.clear();
    if (path_.empty()) return false;
    std::ifstream in(host_path(path_), std::ios::binary);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line) || line.rfind("tolvex-host settings", 0) != 0) return false;
    item_values* current = nullptr;
    while (std::getline(in, line)) {
        // The stream is binary, so a CR before the line feed is still there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "dialog") {
            std::string id_text;
            long long id = 0;
            words >> id_text;
            // Reset before the id is checked: after a bad dialog line its items are skipped
            // instead of being added to the dialog before it.
            current = nullptr;
            if (parse_int(id_text, id) && id >= INT32_MIN && id <= INT32_MAX) current = &kept_[static_cast<int>(id)];
        } else if (word == "item" && current) {
            std::string id_text, kind_text, value_text, extra;
            words >> id_text >> kind_text >> value_text >> extra;
            long long id = 0, kind = 0;
            if (!parse_int(id_text, id) || id < INT32_MIN || id > INT32_MAX) continue;
            if (!parse_int(kind_text, kind) || !valid_kind(kind) || !extra.empty()) continue;
            item_value v;
            v.kind = static_cast<dialog_item_kind>(kind);
            std::string raw;
            if (!percent_unescape(value_text, raw)) continue;
            long long n = 0;
            float f = 0;
            switch (v.kind) {
            case dialog_item_kind::text: v.value = utf8_to_plugin(raw); break;
            case dialog_item_kind::real_number:
                if (!parse_float(raw, f)) continue;
                v.value = raw;
                break;
            case dialog_item_kind::integer:
            case dialog_item_kind::check_box:
            case dialog_item_kind::choice:
                if (!parse_int(raw, n)) continue;
                v.value = raw;
                break;
            // Groups carry no value. continue inside the switch goes on to the next line of the
            // file.
            default: continue;
            }
            (*current)[static_cast<int>(id)] = v;
        }
    }
    // Dialogs that ended up without items are dropped, so that a loaded id has at least one value,
    // as with keep.
    for (auto it = kept_.begin(); it != kept_.end();) it = it->second.empty() ? kept_.erase(it) : std::next(it);
    return true;
}

bool dialog_store::save() const {
    // Having no path counts as success; otherwise save_changed would report an error for a store
    // that lives in memory.
    if (path_.empty()) return true;
    std::ostringstream out;
    out << "tolvex-host settings 1\n";
    for (const auto& [id, values] : kept_) {
        out << "dialog " << id << "\n";
        for (const auto& [item, v] : values) {
            std::string value = v.kind == dialog_item_kind::text ? plugin_to_utf8(v.value.c_str()) : v.value;
            out << "item " << item << " " << static_cast<int>(v.kind) << " " << percent_escape(value) << "\n";
        }
    }
    return tolvex::platform::write_file_replacing(utf8_to_plugin(path_), out.str());
}

// ---- dialog_impl ----

dialog_impl::dialog_impl(host_application& host, int dialog_id) : host_(host), id_(dialog_id) {}

void dialog_impl::set_title(const char* title) { title_ = title ? title : ""; }

void dialog_impl::append_item(int id, dialog_item_kind kind, const char* label) {
    items_.push_back(item{id, kind, label ? label : ""});
    if (id_ != 0 && has_value(kind)) {
        // The kept text is taken over under the kind the plug-in appends now. It replaces a value
        // set earlier for this id, so a plug-in's own value must be set after appending.
        if (auto kept = host_.kept_dialogs().find(id_, id)) values_[id] = item_value{kind, kept->value};
    }
}

// Kept values win over ones set so far, so a value meant to override them must be set after this
// call.
void dialog_impl::finish_items() {
    if (id_ == 0) return;
    const item_values* kept = host_.kept_dialogs().find(id_);
    if (!kept) return;
    // Every kept value, also of items this dialog did not append (a plug-in may only read them).
    for (const auto& [id, v] : *kept) {
        const item* it = find_item(id);
        values_[id] = item_value{it ? it->kind : v.kind, v.value};
    }
}

bool dialog_impl::ask() {
    interaction& io = host_.io();
    std::string title = plugin_to_utf8(title_.c_str());
    io.print("[dialog] " + title);
    // Taken before the answer is applied, so an error lists the items as they were shown.
    const std::vector<std::string> lines = item_lines();
    for (const std::string& line : lines) io.print("  " + line);
    answer a = io.next_for_dialog(title);
    // Any other answer leaves the values and the store unchanged.
    if (a.kind != answer_kind::ok) return false;
    for (const auto& [id, text] : a.items) {
        try {
            set_from_answer(id, text);
        } catch (const host_error& e) {
            std::string what = "answer ok: the dialog " + script_quoted(title) + ": " + e.what() + "; its items:";
            for (const std::string& line : lines) what += "\n  " + line;
            // On the terminal a bad item is reported and passed over: the others still apply and
            // ask returns true.
            if (a.line == 0) { // answered on the terminal
                io.print("error: " + what);
                continue;
            }
            io.unfit_answer(a.line, what);
        }
    }
    store_values();
    return true;
}

std::vector<std::string> dialog_impl::item_lines() const {
    std::vector<std::string> lines;
    for (const item& it : items_) {
        std::string label = plugin_to_utf8(it.label.c_str());
        std::vector<std::string> choices;
        if (it.kind == dialog_item_kind::choice) {
            choices = choices_of(label);
            label = label.substr(0, label.find('/'));
        }
        std::string line = "item " + std::to_string(it.id) + " " + item_kind_name(it.kind) + " " + script_quoted(label);
        if (has_value(it.kind)) {
            const item_value* v = value_of(it.id);
            // "-" marks a missing value, which differs from an empty text. A check box shows as on
            // for any value but "0".
            if (!v) line += " -";
            else if (it.kind == dialog_item_kind::text) line += " " + script_quoted(plugin_to_utf8(v->value.c_str()));
            else if (it.kind == dialog_item_kind::check_box) line += v->value == "0" ? " off" : " on";
            else line += " " + v->value;
        }
        if (!choices.empty()) {
            line += " (";
            for (size_t k = 0; k < choices.size(); ++k)
                line += (k ? ", " : "") + std::to_string(k) + " " + script_quoted(choices[k]);
            line += ")";
        }
        lines.push_back(line);
    }
    return lines;
}

// Groups are passed over, as a group may share its id with an item. With a repeated id the first
// item counts, and the pointer lasts until the next append_item.
const dialog_impl::item* dialog_impl::find_item(int id) const {
    for (const item& it : items_)
        if (it.id == id && has_value(it.kind)) return &it;
    return nullptr;
}

const item_value* dialog_impl::value_of(int id) const {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : &it->second;
}

void dialog_impl::set_value(int id, dialog_item_kind kind, std::string value) {
    // The appended item's kind wins over the setter's: set_int on a check box keeps it a check
    // box. An id that was not appended takes the setter's kind.
    if (const item* it = find_item(id)) kind = it->kind;
    values_[id] = item_value{kind, std::move(value)};
}

// Leaves value alone when nothing readable is held, as the other number getters do, so the
// caller's start value serves as the default.
void dialog_impl::get_bool(int id, bool& value) {
    long long n = 0;
    if (const item_value* v = value_of(id); v && parse_int(v->value, n)) value = n != 0;
}

void dialog_impl::get_int(int id, int& value) {
    long long n = 0;
    float f = 0;
    const item_value* v = value_of(id);
    if (!v) return;
    // A whole number is tried first; a real text is cut towards zero, so "2.7" gives 2.
    if (parse_int(v->value, n))
        value = static_cast<int>(n);
    else if (parse_float(v->value, f))
        value = static_cast<int>(f);
}

void dialog_impl::get_float(int id, float& value) {
    float f = 0;
    if (const item_value* v = value_of(id); v && parse_float(v->value, f)) value = f;
}

void dialog_impl::get_choice(int id, int& value) { get_int(id, value); }

// A number item answers with its text too. On false the buffer is untouched.
bool dialog_impl::get_text(int id, char* buffer, int size) {
    const item_value* v = value_of(id);
    if (!v || !buffer || size <= 0) return false;
    copy_to_buffer(v->value, buffer, size);
    return true;
}

void dialog_impl::set_bool(int id, bool value) { set_value(id, dialog_item_kind::check_box, value ? "1" : "0"); }
void dialog_impl::set_int(int id, int value) { set_value(id, dialog_item_kind::integer, int_text(value)); }
void dialog_impl::set_float(int id, float value) { set_value(id, dialog_item_kind::real_number, float_text(value)); }
void dialog_impl::set_choice(int id, int value) { set_value(id, dialog_item_kind::choice, int_text(value)); }
void dialog_impl::set_text(int id, const char* value) { set_value(id, dialog_item_kind::text, value ? value : ""); }

// Writes to the store at once, so the value stays kept even when the dialog is cancelled later.
// set_int comes first because it creates the entry that keep is given.
void dialog_impl::set_int_also(int id, int value) {
    set_int(id, value);
    if (id_ != 0) host_.kept_dialogs().keep(id_, id, values_[id]);
}

void dialog_impl::set_bool_also(int id, bool value) {
    set_bool(id, value);
    if (id_ != 0) host_.kept_dialogs().keep(id_, id, values_[id]);
}

void dialog_impl::store_values() {
    // Hands over the whole map, including values for ids the dialog did not append.
    if (id_ != 0) host_.kept_dialogs().keep(id_, values_);
}

// The checks throw before a setter runs, so an item with a bad answer keeps its value.
void dialog_impl::set_from_answer(int item_id, const std::string& text) {
    const item* it = find_item(item_id);
    if (!it) throw host_error("no item " + std::to_string(item_id));
    long long n = 0;
    float f = 0;
    switch (it->kind) {
    case dialog_item_kind::integer:
        // The range is checked as long long, because the cast to int would silently change a
        // larger number.
        if (!parse_int(text, n) || n < INT32_MIN || n > INT32_MAX)
            throw host_error("item " + std::to_string(item_id) + " needs an integer: " + text);
        set_int(item_id, static_cast<int>(n));
        break;
    case dialog_item_kind::check_box:
        if (text == "on" || text == "yes" || text == "true" || text == "1")
            set_bool(item_id, true);
        else if (text == "off" || text == "no" || text == "false" || text == "0")
            set_bool(item_id, false);
        else
            throw host_error("item " + std::to_string(item_id) + " needs on or off: " + text);
        break;
    case dialog_item_kind::real_number:
        if (!parse_float(text, f)) throw host_error("item " + std::to_string(item_id) + " needs a number: " + text);
        set_float(item_id, f);
        break;
    case dialog_item_kind::choice: {
        std::vector<std::string> choices = choices_of(plugin_to_utf8(it->label.c_str()));
        int index = -1;
        // An index is tried before the choice text. With choices "10", "20", "1" the answer "1"
        // picks number 1, the "20", while "20" is out of range as an index and is found as text.
        if (parse_int(text, n) && n >= 0 && n < static_cast<long long>(choices.size())) index = static_cast<int>(n);
        for (size_t k = 0; index < 0 && k < choices.size(); ++k)
            if (choices[k] == text) index = static_cast<int>(k);
        if (index < 0) throw host_error("item " + std::to_string(item_id) + " has no choice " + text);
        set_choice(item_id, index);
        break;
    }
    case dialog_item_kind::text: set_text(item_id, utf8_to_plugin(text).c_str()); break;
    default: throw host_error("no item " + std::to_string(item_id));
    }
}

} // namespace reference_host
