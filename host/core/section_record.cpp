#include "core/section_record.h"

#include "core/scene_impl.h"

namespace reference_host {

namespace {

void write_text(stream_impl& stream, const std::string& text) {
    for (size_t i = 0; i < section_record_text_size; ++i)
        stream.write_byte(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

std::string read_text(stream_impl& stream) {
    std::string text;
    bool ended = false;
    for (size_t i = 0; i < section_record_text_size; ++i) {
        char c = static_cast<char>(stream.read_byte());
        ended = ended || c == '\0' || i + 1 == section_record_text_size;
        if (!ended) text += c;
    }
    return text;
}

void write_bool(stream_impl& stream, bool value) { stream.write_byte(value ? 1 : 0); }
bool read_bool(stream_impl& stream) { return stream.read_byte() != 0; }

} // namespace

section_record new_section_record(scene_impl& scene) {
    const animation_fields& a = scene.animation();
    section_record r;
    r.object = a.object;
    r.time_code = a.time_code;
    r.drop_frame = a.drop_frame;
    r.auto_scaling = a.auto_scaling;
    r.rows = a.rows;
    r.leading_frames = a.leading_frames;
    r.total_frames = scene.get_frame_count();
    r.trailing_frames = a.trailing_frames;
    r.start_frame = a.start_frame;
    r.end_frame = a.end_frame;
    r.unlabelled_setting = a.unlabelled_setting;
    r.step = a.step;
    r.frame_rate = a.frame_rate;
    return r;
}

bool read_section_record(scene_impl& scene, int section, section_record& record) {
    auto it = scene.attribute_streams().find(section_record_id_base + section);
    if (it == scene.attribute_streams().end() || it->second->content().size() < section_record_size) return false;
    stream_impl& s = *it->second;
    // The stream holds the whole layout: no read below runs past its end.
    s.rewind();
    s.read_int(); // version: every version has this layout
    record.work_folder = read_text(s);
    record.movie_file = read_text(s);
    record.mode = s.read_int();
    record.object = read_bool(s);
    record.time_code = read_bool(s);
    record.drop_frame = read_bool(s);
    record.auto_scaling = read_bool(s);
    for (int32_t* v : {&record.rows, &record.leading_frames, &record.total_frames, &record.trailing_frames,
                       &record.start_frame, &record.end_frame, &record.unlabelled_setting})
        *v = s.read_int();
    record.step = s.read_float();
    record.frame_rate = s.read_int();
    s.read_int(); // reserved
    record.specify_work_folder = read_bool(s);
    record.save_image_files = read_bool(s);
    record.specify_movie_file = read_bool(s);
    s.rewind();
    return true;
}

bool write_section_record(scene_impl& scene, int section, const section_record& record) {
    if (record.work_folder.size() >= section_record_text_size || record.movie_file.size() >= section_record_text_size)
        return false;
    ref_ptr<stream_interface> made(scene.create_attribute_stream(section_record_id_base + section));
    stream_impl& s = *scene.attribute_streams().at(section_record_id_base + section);
    s.rewind();
    s.write_int(103);
    write_text(s, record.work_folder);
    write_text(s, record.movie_file);
    s.write_int(record.mode);
    write_bool(s, record.object);
    write_bool(s, record.time_code);
    write_bool(s, record.drop_frame);
    write_bool(s, record.auto_scaling);
    for (int32_t v : {record.rows, record.leading_frames, record.total_frames, record.trailing_frames,
                      record.start_frame, record.end_frame, record.unlabelled_setting})
        s.write_int(v);
    s.write_float(record.step);
    s.write_int(record.frame_rate);
    s.write_int(0); // reserved
    write_bool(s, record.specify_work_folder);
    write_bool(s, record.save_image_files);
    write_bool(s, record.specify_movie_file);
    s.rewind();
    return true;
}

} // namespace reference_host
