/*
 * Keeps two kinds of record in the scene's attribute streams, and the window's layout number in
 * the host's values for a plugin id. The streams carry no field names or lengths, so each reader
 * must take the fields in exactly the order and width its writer gave them. Readers write over a
 * record that the caller has already filled with initial values, which is what makes a missing or
 * short stream harmless. The layout number travels through a dialog built for each call, with the
 * global wide_mode as its source and target.
 */
#include "settings/records.h"

#include <cstring>

#include "core/window_view.h"
#include "platform/host_boundary.h"
#include "settings/controller_settings.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// The stream's reads: a short stream is a host error.
int32_t read_int(stream_interface* stream) { return platform::host_call([stream] { return stream->read_int(); }); }
uint8_t read_byte(stream_interface* stream) { return platform::host_call([stream] { return stream->read_byte(); }); }
float read_float(stream_interface* stream) { return platform::host_call([stream] { return stream->read_float(); }); }

// Any non-zero byte in memory is stored as 1.
void write_bool(stream_interface* stream, const bool& value) {
    // The byte is copied out instead of testing the bool, since using a bool whose memory holds
    // something other than 0 or 1 is undefined; a byte of 2 is stored as 1.
    uint8_t byte;
    std::memcpy(&byte, &value, 1);
    stream->write_byte(byte != 0 ? 1 : 0);
}
bool read_bool(stream_interface* stream) { return read_byte(stream) != 0; }

// Writes the whole array whatever the length of its text: read_text takes path_size bytes back,
// and the fields after it are found only by that fixed width.
void write_text(stream_interface* stream, const char (&text)[path_size]) {
    for (char c : text) stream->write_byte(static_cast<uint8_t>(c));
}
// A text is taken whole or not at all: a record cut short inside it leaves the field as it was.
void read_text(stream_interface* stream, char (&text)[path_size]) {
    char read[path_size];
    for (char& c : read) c = static_cast<char>(read_byte(stream));
    read[path_size - 1] = '\0'; // a stored text is untrusted: always terminated
    std::memcpy(text, read, sizeof read);
}

// The settings block, the reserved integer and the three flags: the tail both records share.
template <class Record>
void write_settings_part(stream_interface* stream, const Record& r) {
    const settings_block& b = r.settings;
    stream->write_int(b.mode);
    write_bool(stream, b.object);
    write_bool(stream, b.time_code);
    write_bool(stream, b.drop_frame);
    write_bool(stream, b.auto_scaling);
    for (int32_t v : {b.rows, b.leading_frames, b.total_frames, b.trailing_frames, b.start_frame, b.end_frame,
                      b.unlabelled_setting})
        stream->write_int(v);
    stream->write_float(b.step);
    stream->write_int(b.frame_rate);
    // Holds the place of the integer that read_settings_part skips; without it the three flags
    // would be read from the wrong place.
    stream->write_int(0);
    write_bool(stream, r.specify_work_folder);
    write_bool(stream, r.save_image_files);
    write_bool(stream, r.specify_movie_file);
}

// Assigns each field as soon as it is read. When the stream ends at total_frames, mode to
// leading_frames are already the stored ones, while total_frames and everything after it stay as
// the caller set them.
template <class Record>
void read_settings_part(stream_interface* stream, Record& r) {
    settings_block& b = r.settings;
    b.mode = read_int(stream);
    b.object = read_bool(stream);
    b.time_code = read_bool(stream);
    b.drop_frame = read_bool(stream);
    b.auto_scaling = read_bool(stream);
    // The same order as the list in write_settings_part. All seven have one type, so swapping two
    // here would still compile and would exchange their values in records already stored.
    for (int32_t* v : {&b.rows, &b.leading_frames, &b.total_frames, &b.trailing_frames, &b.start_frame,
                       &b.end_frame, &b.unlabelled_setting})
        *v = read_int(stream);
    b.step = read_float(stream);
    b.frame_rate = read_int(stream);
    read_int(stream); // reserved
    r.specify_work_folder = read_bool(stream);
    r.save_image_files = read_bool(stream);
    r.specify_movie_file = read_bool(stream);
}

// The existing stream of id, or a new one; null when the scene gives neither.
ref_ptr<stream_interface> stream_for_writing(scene_interface* scene, int id) {
    ref_ptr<stream_interface> stream(scene->get_attribute_stream(id));
    // An existing stream is reused; the callers rewind it and write from its start.
    if (!stream) stream.reset(scene->create_attribute_stream(id));
    return stream;
}

// The window's host comes first, host_app only when there is none. The result can still be null,
// so callers test it.
host_interface* preference_host() {
    if (host_interface* host = window_host()) return host;
    return host_app;
}

// Shared by reading and writing so that both use the same ids and names: item 0 is the version,
// item 1 the layout. It runs on a new dialog before any value is got or set.
void append_preference_items(dialog_interface* dialog) {
    dialog->set_title("preference");
    dialog->append_item(0, dialog_item_kind::integer, "_version_");
    dialog->append_item(1, dialog_item_kind::integer, "wide_mode");
    dialog->finish_items();
}

} // namespace

// The record is returned whether or not the scene's settings could be taken; the result of that
// call is not passed on.
effector_selection_record initial_effector_record(scene_interface* scene) {
    effector_selection_record record;
    animation_settings_from_scene(scene, record.settings);
    copy_text(record.record_folder, base_work_folder);
    return record;
}

// True says only that the stream exists, not that the record was whole, so the caller must fill
// record with initial values first. On false the record is untouched.
bool read_effector_record(scene_interface* scene, effector_selection_record& record) {
    if (!scene) return false;
    ref_ptr<stream_interface> stream(scene->get_attribute_stream(effector_record_id));
    if (!stream) return false;
    try {
        stream->rewind();
        read_int(stream.get()); // version: every version has this layout
        for (int32_t& p : record.slot_position) p = read_int(stream.get());
        for (int32_t& id : record.slot_plugin_id) id = read_int(stream.get());
        read_settings_part(stream.get(), record);
        read_text(stream.get(), record.record_folder);
        // Every field is assigned by now, so a stream that ends here loses nothing.
        for (int i = 0; i < 32; ++i) read_byte(stream.get()); // reserved
    } catch (const host_error&) {
        // A short or damaged record: what was read stays, the rest keeps its initial values.
    }
    return true;
}

// The order must match read_effector_record: version, slot positions, plugin ids, settings part,
// folder, 32 reserved bytes.
void write_effector_record(scene_interface* scene, const effector_selection_record& record) {
    if (!scene) return;
    ref_ptr<stream_interface> stream = stream_for_writing(scene, effector_record_id);
    if (!stream) return;
    try {
        stream->rewind();
        stream->write_int(record_version);
        for (int32_t p : record.slot_position) stream->write_int(p);
        for (int32_t id : record.slot_plugin_id) stream->write_int(id);
        write_settings_part(stream.get(), record);
        write_text(stream.get(), record.record_folder);
        for (int i = 0; i < 32; ++i) stream->write_byte(0);
    } catch (const host_error&) {
        // Not stored; the scene keeps what the host made of the attempt.
    }
}

// A section without a stored record starts from the controller settings of the scene, not from
// fixed values.
section_settings_record initial_section_record(scene_interface* scene, int section) {
    effector_selection_record settings;
    read_controller_settings(scene, settings, controller_settings_id);
    section_settings_record record;
    record.settings = settings.settings;
    record.save_image_files = settings.save_image_files;
    record.specify_movie_file = settings.specify_movie_file;
    copy_text(record.work_folder, settings.record_folder);
    // Not taken over from the controller settings, unlike the two flags above: the folder's text
    // is copied, but the section does not start out specifying it.
    record.specify_work_folder = false;
    record.reserved = 0;
    // A section out of range keeps movie_file as constructed; default_movie_path is asked only for
    // 0 to section_count - 1.
    if (section >= 0 && section < section_count) copy_text(record.movie_file, default_movie_path(section).c_str());
    return record;
}

bool read_section_record(scene_interface* scene, section_settings_record& record, int id) {
    if (!scene) return false;
    ref_ptr<stream_interface> stream(scene->get_attribute_stream(id));
    if (!stream) return false;
    try {
        stream->rewind();
        read_int(stream.get()); // version
        // Both paths come before the settings part here, while the effector record has its folder
        // after it. A stream cut inside movie_file therefore yields the stored work folder and
        // leaves movie_file and all settings initial.
        read_text(stream.get(), record.work_folder);
        read_text(stream.get(), record.movie_file);
        read_settings_part(stream.get(), record);
    } catch (const host_error&) {
        // A short or damaged record: what was read stays, the rest keeps its initial values.
    }
    return true;
}

// False covers a missing scene, no stream, and a host error part way; in the last case the fields
// before the error were already written to the stream.
bool write_section_record(scene_interface* scene, const section_settings_record& record, int id) {
    if (!scene) return false;
    ref_ptr<stream_interface> stream = stream_for_writing(scene, id);
    if (!stream) return false;
    try {
        stream->rewind();
        stream->write_int(record_version);
        write_text(stream.get(), record.work_folder);
        write_text(stream.get(), record.movie_file);
        write_settings_part(stream.get(), record);
    } catch (const host_error&) {
        return false;
    }
    return true;
}

// The initial values go in first and the stored ones over them, so the result of the read can be
// ignored: without a stream the initial record is returned as it is.
section_settings_record section_record(scene_interface* scene, int section) {
    section_settings_record record = initial_section_record(scene, section);
    read_section_record(scene, record, section_record_id_base + section);
    return record;
}

// Without a host or a dialog wide_mode keeps its present value. Past that point it is always
// assigned, and after a host error that came before the mode was fetched it becomes 0.
void read_preference() {
    host_interface* host = preference_host();
    if (!host) return;
    ref_ptr<dialog_interface> dialog(host->create_dialog(window_plugin_id));
    if (!dialog) return;
    int version = record_version;
    int mode = 0;
    try {
        platform::host_call([&] {
            append_preference_items(dialog.get());
            dialog->get_int(0, version);
            dialog->get_int(1, mode);
        });
    } catch (const host_error&) {
        // wide_mode takes what was read before the error
    }
    wide_mode = mode >= 0 && mode <= 3 ? mode : 0; // a kept value out of range gives the first layout
}

void write_preference() {
    host_interface* host = preference_host();
    if (!host) return;
    ref_ptr<dialog_interface> dialog(host->create_dialog(window_plugin_id));
    if (!dialog) return;
    // The number for the error message, one above the dialog's id: 1 while the items are appended
    // and the version is set, 2 while wide_mode is.
    int item = 1;
    try {
        platform::host_call([&] {
            append_preference_items(dialog.get());
            dialog->set_int(0, record_version);
            dialog->set_int_also(0, record_version);
            item = 2;
            dialog->set_int(1, wide_mode);
            dialog->set_int_also(1, wide_mode);
        });
    } catch (const host_error&) {
        host->message(format_text("SavePara error at parameter id = %d", item).c_str());
    }
    // Tried even when setting the values failed, and in a host_call of its own so that an error
    // here does not bring up the parameter message.
    try {
        platform::host_call([&] { dialog->store_values(); });
    } catch (const host_error&) {
        // the layout simply stays unsaved; the window already shows it
    }
}

} // namespace tolvex
