/*
 * Works out which folder and movie file a section uses and keeps the shared per-section path
 * variables and their buttons in step with the stored records. A section's own folder comes first,
 * then default_work_folder, while a scene's default falls back to base_work_folder.
 * init_work_paths has to run before the rest, because it gives those two variables their first
 * values; show_section_paths later replaces the section entries from the records.
 */
#include "settings/work_paths.h"

#include <cstring>
#include <string>

#include "core/window_view.h"
#include "platform/platform.h"
#include "settings/naming.h"
#include "settings/records.h"

namespace tolvex {

namespace {

constexpr size_t caption_full_limit = 26;   // a folder of at most this many characters is shown whole
// With the three dots added, 23 comes to 26 again, the limit for a folder shown whole.
constexpr size_t caption_short_limit = 23;  // head and last name together, for "head...last"

// Where a platform separator search (by characters) finds one in text; npos when none.
size_t separator_at(const std::string& text, const char* (*search)(const char*)) {
    const char* found = search(text.c_str());
    return found ? static_cast<size_t>(found - text.c_str()) : std::string::npos;
}

} // namespace

void init_work_paths(const char* folder) {
    // Only the first call counts; a later one with another folder changes nothing, so paths
    // already taken from records are not overwritten.
    if (paths_initialised) return;
    paths_initialised = true;
    copy_text(base_work_folder, folder);
    copy_text(default_work_folder, folder);
    for (int s = 0; s < section_count; ++s) {
        copy_text(section_work_folder[s], folder);
        // The doubled percent sign survives formatting, so section 2 gets "QUENBRIXEL_2_%04d.txt",
        // a pattern still waiting for its number.
        copy_text(kept_name_pattern[s], format_text("QUENBRIXEL_%d_%%04d.txt", s).c_str());
        copy_text(effected_name_pattern[s], format_text("QUENBRIXEL_Eff%d_%%04d.txt", s).c_str());
        copy_text(section_movie_path[s], kept_movie_path(folder, s).c_str());
    }
}

std::string default_movie_path(int section) {
    // The name is appended directly, so base_work_folder has to end in a separator already.
    std::string path = base_work_folder;
    path += format_text("QUENBRIXEL_Eff%d.mov", section);
    // Cut so that the path and its terminating zero fit a buffer of path_size.
    if (path.size() > path_size - 1) path.resize(path_size - 1);
    return path;
}

std::string with_final_separator(const char* folder) {
    // A null folder is treated as empty, because a std::string must not be built from a null
    // pointer.
    std::string path = folder ? folder : "";
    // '/' ends a folder on both targets (win32 takes it for its own separator too).
    if (!path.empty() && !platform::ends_in_separator(path.c_str()) && path.back() != '/')
        path += platform::path_separator;
    return path;
}

std::string section_folder(const section_settings_record& section) {
    // The flag alone decides: text left in work_folder is ignored while the flag is off.
    return with_final_separator(section.specify_work_folder ? section.work_folder : default_work_folder);
}

std::string scene_default_folder(const effector_selection_record& chain, bool stored) {
    // With stored false the chain's fields are not consulted at all.
    return with_final_separator(stored && chain.specify_work_folder ? chain.record_folder : base_work_folder);
}

void keep_scene_default_folder(scene_interface* scene, bool specify, const char* folder) {
    if (!scene) return;
    // Reads the whole record, changes two fields and writes it back, so the other chain settings
    // survive. Starting from initial values gives the read a filled record to work on.
    effector_selection_record chain = initial_effector_record(scene);
    read_effector_record(scene, chain);
    chain.specify_work_folder = specify;
    copy_text(chain.record_folder, specify && folder ? folder : base_work_folder);
    write_effector_record(scene, chain);
}

void show_section_paths(const section_settings_record& record, int section) {
    if (section < 0 || section >= section_count) return;
    // Both variables are updated before the buttons, since the movie button is refreshed from
    // section_movie_path. They are updated even when a section has no buttons.
    copy_text(section_work_folder[section], section_folder(record).c_str());
    copy_text(section_movie_path[section], section_movie_file(record, section).c_str());
    if (section_folder_buttons[section]) refresh_folder_button(section_folder_buttons[section]);
    if (section_movie_buttons[section])
        refresh_movie_button(host_app, section_movie_buttons[section], section_movie_path[section]);
}

void show_section_paths(scene_interface* scene) {
    if (!scene) return;
    for (int s = 0; s < section_count; ++s) {
        section_settings_record record = initial_section_record(scene, s);
        // Caught inside the loop, so one damaged record does not keep the later sections from
        // being shown.
        try {
            read_section_record(scene, record, section_record_id_base + s);
        } catch (const host_error&) {
            // a damaged record: the buttons show what could be read
        }
        show_section_paths(record, s);
    }
}

void folder_button_caption(const char* folder, int section, char* caption, int size) {
    if (!caption || size <= 0) return;
    const std::string p = folder ? folder : "";
    std::string text;
    const size_t last = separator_at(p, platform::last_separator);
    if (last == std::string::npos) {
        text = p;
    } else {
        // Drops everything from the last separator on, so the folder should arrive with its final
        // one: "/a/b/" gives "/a/b", but "/a/b" gives "/a".
        const std::string t = p.substr(0, last);
        const size_t t_last = separator_at(t, platform::last_separator);
        if (t.size() <= caption_full_limit || t_last == std::string::npos) {
            text = t;
        } else {
            // On the native target an absolute path has an empty head: the caption is "...last".
            const std::string head = t.substr(0, separator_at(t, platform::first_separator));
            const std::string tail = t.substr(t_last + 1);
            // A win32 folder "C:\projects\animation\sequence\final\" leaves 36 characters, over
            // 26; head "C:" and tail "final" make 7, so the caption is "C:...final". If the two
            // exceed 23 together, the last name stands alone without dots.
            text = head.size() + tail.size() <= caption_short_limit ? head + "..." + tail : tail;
        }
    }
    // Replaces the text built above. The match is exact, final separator included, and section -1
    // is left out so the default button shows its real folder.
    if (section >= 0 && section < section_count && p == default_work_folder)
        text = tr(japanese_texts(), "use default folder", "デフォルトを使用");
    copy_text(caption, static_cast<size_t>(size), text.c_str());
}

std::string missing_folder_line(bool japanese, const std::string& folder) {
    return format_text(tr(japanese, "Work folder: %s", "ワークフォルダ: %s"), folder.c_str());
}

std::string missing_folder_box(bool japanese, const std::string& folder) {
    // The caller's language flag is handed on to missing_folder_line, so both lines of the box
    // come out in the same language.
    return std::string(tr(japanese, "Not found work folder.", "ワークフォルダが存在しません。処理を中止します。")) + "\n" +
           missing_folder_line(japanese, folder);
}

} // namespace tolvex
