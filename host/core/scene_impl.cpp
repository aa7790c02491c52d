/*
 * Keeps one scene in memory (name, frames, camera, animation settings, shapes and plug-in streams)
 * and turns it into line-based text files and back. Streams are held by plug-in id in separate
 * maps for the scene, the effector store, the rendering options and each shape; looking up an
 * unknown id gives null, while creating one that exists hands back the existing stream. The
 * rendering, settings, camera and store objects point back to the scene, whose destructor detaches
 * them. Stream writes and changes of the camera or animation settings mark the scene modified, and
 * a finished save or load clears the mark.
 */
#include "core/scene_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_text.h"
#include "core/host_application.h"
#include "core/rendering_impl.h"
#include "core/text_codec.h"
#include "tolvex/platform/host_boundary.h"

namespace reference_host {

namespace {

// Adds a reference before the raw pointer leaves, so the caller owns one and must release it. A
// null pointer passes through as null.
template <class T>
T* hand_out(const ref_ptr<T>& p) {
    if (p) p->AddRef();
    return p.get();
}

// Nine significant digits are enough for a float to read back as the same value: 0.1f is written
// as 0.100000001.
std::string float_text(float v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// Writes two lower-case digits per byte, high half first, so 0x2f becomes "2f". Empty content
// becomes "-", because the reader expects a word after the stream id.
std::string hex_of(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out.empty() ? "-" : out;
}

// Reverses hex_of: "2f" gives 2 * 16 + 15 = 47, and "-" gives no bytes. An odd length or a
// character that is not a hex digit answers false; out may then hold the bytes before the bad
// pair, so use it only on true.
bool bytes_of(const std::string& hex, std::vector<uint8_t>& out) {
    out.clear();
    if (hex == "-") return true;
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

// A name is never an empty word: the empty name is written "%00", whose NUL is dropped again.
std::string escape_name(const std::string& text) {
    const std::string out = percent_escape(text);
    return out.empty() ? "%00" : out;
}

// Removing the NULs turns "%00" back into the empty name. An empty result still counts as success,
// so a caller that needs a real name must test for it, as the shape record does.
bool unescape_name(const std::string& text, std::string& out) {
    if (!percent_unescape(text, out)) return false;
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return true;
}

// Needed beside the range checks on the field of view: comparisons with a NaN are false, so a NaN
// would pass both "<= 0" and ">= 180".
bool finite_all(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Writes text to path (in the plug-in code page, as the platform's file helpers take it): a new
// file created exclusively, an old one through a temporary file of its own (no link followed
// either way), so a failed write leaves the old file. to_disk false: written for a plug-in, which
// flushes the file itself.
void write_file_safely(const std::string& path, const std::string& text, const char* what, bool to_disk = true) {
    // The path is in the plug-in code page here, so it is converted back to UTF-8 for the message.
    if (!tolvex::platform::write_file_new_or_replacing(path, text, to_disk))
        throw host_error(std::string("cannot write the ") + what + " " + plugin_to_utf8(path.c_str()));
}

// set_frame_count clamps to this limit, while open_file refuses a file beyond it. It lies below
// 2^24, so each whole frame number up to it is exact as a float.
constexpr int max_frames = 1000000;
// At the limit an image has 16384 x 16384 = 268435456 pixels, a count that still fits an int.
constexpr int max_image_side = 16384;
// Bounds the count in a chain record before memory is set aside for that many ids.
constexpr int max_chain = 1000;

} // namespace

// ---- camera records ----

void write_camera_record(const std::string& path, const camera_setup& c) {
    // The heading must be the first line, since the reader tests it before anything else. The
    // three records after it may come in another order, but the reader demands all of them.
    std::ostringstream out;
    out << "tolvex-host camera 1\n";
    out << "position " << float_text(c.position.x) << " " << float_text(c.position.y) << " " << float_text(c.position.z) << "\n";
    out << "target " << float_text(c.target.x) << " " << float_text(c.target.y) << " " << float_text(c.target.z) << "\n";
    out << "fov " << float_text(c.fov_degrees) << "\n";
    write_file_safely(path, out.str(), "camera record", false);
}

// Throws host_error unless the heading, all three records and their values are good. Lines with
// other keys are skipped, and when a record is repeated the last one decides.
camera_setup read_camera_record(const std::string& path) {
    std::ifstream in(plugin_path(path), std::ios::binary);
    if (!in) throw host_error("cannot read the camera record " + path);
    std::string line;
    // Only the start of the line is compared, so a carriage return left at its end does no harm.
    // The number records tolerate one too, since the stream reads it as white space.
    if (!std::getline(in, line) || line.rfind("tolvex-host camera 1", 0) != 0)
        throw host_error("not a camera record: " + path);
    camera_setup c;
    bool position = false, target = false, fov = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // The flag takes the stream's state after the last number, so "position 1 2" leaves it
        // false and the file is refused as damaged.
        if (key == "position")
            position = static_cast<bool>(words >> c.position.x >> c.position.y >> c.position.z);
        else if (key == "target")
            target = static_cast<bool>(words >> c.target.x >> c.target.y >> c.target.z);
        else if (key == "fov")
            fov = static_cast<bool>(words >> c.fov_degrees);
    }
    if (!position || !target || !fov ||
        !finite_all({c.position.x, c.position.y, c.position.z, c.target.x, c.target.y, c.target.z, c.fov_degrees}) ||
        c.fov_degrees <= 0 || c.fov_degrees >= 180)
        throw host_error("damaged camera record: " + path);
    return c;
}

void camera_impl::save_camera(const char* path) {
    tolvex::platform::host_operation([&] {
        if (!scene_) throw host_error("the scene is closed");
        if (!path || !*path) throw host_error("save_camera: no path");
        write_camera_record(path, scene_->camera());
    });
}

// The record is read and checked completely before set_camera runs, so a bad file leaves the
// scene's camera as it was.
void camera_impl::load_camera(const char* path) {
    tolvex::platform::host_operation([&] {
        if (!scene_) throw host_error("the scene is closed");
        if (!path || !*path) throw host_error("load_camera: no path");
        scene_->set_camera(read_camera_record(path));
    });
}

// ---- animation settings ----

animation_fields& animation_settings_impl::fields() {
    // The getters and setters made by FIELD all reach the settings through here, so this one test
    // covers each of them once the scene is closed.
    if (!scene_) throw host_error("the scene is closed");
    return scene_->animation();
}
void animation_settings_impl::changed() {
    if (scene_) scene_->set_modified(true);
}

// Defines a getter and setter pair for one member of animation_fields. The setter stores the value
// as given and marks the scene modified even when the value is the same as before.
#define FIELD(type, get, set, member)                                                      \
    type animation_settings_impl::get() {                                                   \
        return tolvex::platform::host_operation([&] { return fields().member; });          \
    }                                                                                       \
    void animation_settings_impl::set(type v) {                                             \
        tolvex::platform::host_operation([&] { fields().member = v; });                     \
        changed();                                                                          \
    }
// These twelve fields are also the twelve values of the animation record in scene files. Their
// order there is fixed by save_file and open_file, so a new field means changing both together.
FIELD(int, get_rows, set_rows, rows)
FIELD(int, get_leading_frames, set_leading_frames, leading_frames)
FIELD(int, get_trailing_frames, set_trailing_frames, trailing_frames)
FIELD(int, get_start_frame, set_start_frame, start_frame)
FIELD(int, get_end_frame, set_end_frame, end_frame)
FIELD(int, get_unlabelled_setting, set_unlabelled_setting, unlabelled_setting)
FIELD(float, get_step, set_step, step)
FIELD(int, get_frame_rate, set_frame_rate, frame_rate)
FIELD(bool, get_object, set_object, object)
FIELD(bool, get_time_code, set_time_code, time_code)
FIELD(bool, get_drop_frame, set_drop_frame, drop_frame)
FIELD(bool, get_auto_scaling, set_auto_scaling, auto_scaling)
#undef FIELD

// ---- shapes ----

stream_interface* shape_impl::find_attribute_stream(int plugin_id) {
    auto it = streams_.find(plugin_id);
    return it == streams_.end() ? nullptr : hand_out(it->second);
}

// Only a new stream needs the scene, for its host; an existing one is handed out before that test.
// A new stream counts as an attribute change, an existing one does not.
stream_interface* shape_impl::create_attribute_stream(int plugin_id) {
    auto it = streams_.find(plugin_id);
    if (it != streams_.end()) return hand_out(it->second);
    if (!scene_) tolvex::platform::raise_host_error("the scene is closed");
    auto stream = ref_ptr<stream_impl>::retain(new stream_impl(scene_->host()));
    scene_impl* scene = scene_;
    stream->on_write = [scene] { scene->set_modified(true); };
    streams_[plugin_id] = stream;
    attributes_changed();
    return hand_out(stream);
}

// Removing an id that has no stream changes nothing, so it neither marks the scene nor notifies
// anyone.
void shape_impl::remove_attribute_stream(int plugin_id) {
    if (streams_.erase(plugin_id)) attributes_changed();
}

// The name is kept in UTF-8 and converted first, so size is measured against the plug-in code page
// text.
void shape_impl::get_name(char* buffer, int size) { copy_to_buffer(utf8_to_plugin(name_), buffer, size); }

// Marks the scene before notifying, so a listener already finds it modified. Changes to a shape
// that is not the active one are not announced.
void shape_impl::attributes_changed() {
    if (!scene_) return;
    scene_->set_modified(true);
    if (scene_->active_shape() == this) scene_->notify_active_shape_changed();
}

// ---- progress dialogs ----

progress_dialog_impl::progress_dialog_impl(host_application& host, size_t record) : host_(host), record_(record) {}

// The record outlives the dialog and is only marked closed. It is held by index because later
// dialogs can make the log move its records, and the index is tested in case the log has become
// shorter. The newline leaves the line on which the bar was redrawn.
progress_dialog_impl::~progress_dialog_impl() {
    auto& log = host_.progress_log();
    if (record_ < log.size()) log[record_].closed = true;
    if (host_.io().interactive && !host_.io().quiet) std::fputs("\n", stderr);
}

// Changes only the record; the new range shows at the next set_position. Until this is called the
// range is the 0 to 100 given by create_progress_dialog.
void progress_dialog_impl::set_range(int minimum, int maximum) {
    auto& log = host_.progress_log();
    if (record_ >= log.size()) return;
    log[record_].minimum = minimum;
    log[record_].maximum = maximum;
}

void progress_dialog_impl::set_position(int position) {
    auto& log = host_.progress_log();
    if (record_ >= log.size()) return;
    progress_record& r = log[record_];
    r.positions.push_back(position);
    if (host_.io().interactive && !host_.io().quiet) {
        // Computed in long long because the difference of two ints, and the product with 30 below,
        // can exceed an int.
        long long span = static_cast<long long>(r.maximum) - r.minimum;
        long long done = static_cast<long long>(position) - r.minimum;
        // The bar has 30 cells: position 50 in a range of 0 to 100 fills 50 * 30 / 100 = 15.
        // Positions outside the range are clamped, and an empty or reversed range shows a full bar
        // instead of dividing by zero.
        int filled = span > 0 ? static_cast<int>(std::clamp(done * 30 / span, 0LL, 30LL)) : 30;
        // The carriage return goes back to the start of the line, so each bar overwrites the one
        // before it. With no newline written, the flush below makes it appear at once.
        std::string bar = "\r" + r.title + " [" + std::string(static_cast<size_t>(filled), '#') +
                          std::string(static_cast<size_t>(30 - filled), ' ') + "] " + std::to_string(position);
        std::fputs(bar.c_str(), stderr);
        std::fflush(stderr);
    } else {
        // Without a terminal the dialog advances one line at a time.
        host_.io().print("[progress] " + r.title + ": " + std::to_string(position) + " (" + std::to_string(r.minimum) +
                         " to " + std::to_string(r.maximum) + ")");
    }
}

// ---- effector stream store ----

stream_interface* effector_stream_store_impl::find_effector_stream(int plugin_id) {
    // A closed scene simply has no stream to find, whereas create_effector_stream treats it as an
    // error.
    if (!scene_) return nullptr;
    auto& streams = scene_->effector_streams();
    auto it = streams.find(plugin_id);
    return it == streams.end() ? nullptr : hand_out(it->second);
}

stream_interface* effector_stream_store_impl::create_effector_stream(int plugin_id, int, int) {
    if (!scene_) throw host_error("the scene is closed");
    auto& streams = scene_->effector_streams();
    auto it = streams.find(plugin_id);
    // An existing stream is returned without marking the scene modified; only making one counts as
    // a change.
    if (it != streams.end()) return hand_out(it->second);
    auto stream = ref_ptr<stream_impl>::retain(new stream_impl(scene_->host()));
    scene_impl* scene = scene_;
    stream->on_write = [scene] { scene->set_modified(true); };
    streams[plugin_id] = stream;
    scene_->set_modified(true);
    return hand_out(stream);
}

// ---- scene ----

scene_impl::scene_impl(host_application& host, std::string name) : host_(host), name_(std::move(name)) {
    // Each of the four objects gets a plain pointer back to this scene, without a reference. A
    // further object of this kind must be detached in the destructor as well.
    rendering_ = ref_ptr<rendering_impl>::retain(new rendering_impl(host, this));
    settings_ = ref_ptr<animation_settings_impl>::retain(new animation_settings_impl(this));
    camera_object_ = ref_ptr<camera_impl>::retain(new camera_impl(this));
    store_ = ref_ptr<effector_stream_store_impl>::retain(new effector_stream_store_impl(this));
}

// Plug-ins may still hold references to these objects and shapes, which then outlive the scene.
// Detaching comes first so that they find no scene instead of using a destroyed one.
scene_impl::~scene_impl() {
    rendering_->detach();
    settings_->detach();
    camera_object_->detach();
    store_->detach();
    for (auto& s : shapes_) s->detach();
}

bool scene_impl::is_japanese_mode() { return host_.is_japanese_mode(); }
int scene_impl::get_version() { return host_.get_version(); }
scene_interface* scene_impl::get_scene_interface() { return host_.get_scene_interface(); }
void scene_impl::message(const char* text) { host_.message(text); }
bool scene_impl::show_message_box(const char* text, bool ask) { return host_.show_message_box(text, ask); }
dialog_interface* scene_impl::create_dialog(int plugin_id) { return host_.create_dialog(plugin_id); }

void scene_impl::get_scene_name(char* buffer, int size) {
    tolvex::platform::host_operation([&] {
        // When fail_scene_name_ is set the call fails before the buffer is looked at.
        if (fail_scene_name_) throw host_error("the scene name cannot be given");
        if (!buffer || size <= 0) throw host_error("get_scene_name: no buffer");
        copy_to_buffer(utf8_to_plugin(name_), buffer, size);
    });
}

// Only makes the stream and ties its writes to modified_; the caller puts it into the right map.
ref_ptr<stream_impl> scene_impl::make_stream() {
    auto stream = ref_ptr<stream_impl>::retain(new stream_impl(host_));
    stream->on_write = [this] { modified_ = true; };
    return stream;
}

stream_interface* scene_impl::get_attribute_stream(int plugin_id) {
    auto it = streams_.find(plugin_id);
    return it == streams_.end() ? nullptr : hand_out(it->second);
}

// Unlike a new stream on a shape, one on the scene sends no active shape notification.
stream_interface* scene_impl::create_attribute_stream(int plugin_id) {
    auto it = streams_.find(plugin_id);
    if (it != streams_.end()) return hand_out(it->second);
    auto stream = make_stream();
    streams_[plugin_id] = stream;
    modified_ = true;
    return hand_out(stream);
}

// This getter and the three after it add a reference through hand_out, which the caller must
// release.
rendering_interface* scene_impl::get_rendering_interface() { return hand_out(rendering_); }
animation_settings_interface* scene_impl::get_animation_settings() { return hand_out(settings_); }
camera_interface* scene_impl::get_camera() { return hand_out(camera_object_); }
effector_stream_store_interface* scene_impl::get_effector_stream_store() { return hand_out(store_); }

// Clamps the count to 1 to max_frames instead of failing. Without auto_scaling the current frame
// stays where it is, even past the new end; current_frame_number copes with that.
void scene_impl::set_frame_count(int count, bool auto_scaling) {
    if (count < 1) count = 1;
    if (count > max_frames) count = max_frames;
    // Must run before frame_count_ is replaced, as it needs the old count. Going from 30 to 60
    // frames moves frame 15 to 15 * 60 / 30 = 30, the same relative place.
    if (auto_scaling && frame_count_ > 0) frame_ = frame_ * static_cast<float>(count) / static_cast<float>(frame_count_);
    frame_count_ = count;
    modified_ = true;
}

void scene_impl::get_camera_matrix(float matrix[16]) { camera_matrix(camera_, matrix); }

void scene_impl::set_camera(const camera_setup& camera) {
    camera_ = camera;
    modified_ = true;
}

// Refuses NaN and infinities but keeps a finite frame outside the scene as given. The modified
// mark is left as it is.
void scene_impl::set_scene_frame(float frame) {
    tolvex::platform::host_operation([&] {
        if (!std::isfinite(frame)) throw host_error("set_scene_frame: not a number");
        frame_ = frame;
    });
    // Called after frame_ is stored, so a listener that asks the scene sees the new frame.
    if (host_.on_scene_frame) host_.on_scene_frame(frame);
}

// Gives a whole frame from 0 to frame_count_ - 1. With 30 frames, 12.7 gives 12, -0.5 gives 0 and
// 45 gives 29. The limits are compared as floats before the cast, because converting a float
// beyond the range of int is undefined.
int scene_impl::current_frame_number() const {
    float f = std::floor(frame_);
    if (f < 0) return 0;
    if (f > static_cast<float>(frame_count_ - 1)) return frame_count_ - 1;
    return static_cast<int>(f);
}

progress_dialog_interface* scene_impl::create_progress_dialog(const char* title) {
    // The record goes in first, so that its index is the size of the log minus one when the dialog
    // is made.
    host_.progress_log().push_back(progress_record{plugin_to_utf8(title), 0, 100, {}, false});
    auto* p = new progress_dialog_impl(host_, host_.progress_log().size() - 1);
    p->AddRef();
    return p;
}

// Adds no reference, unlike the getters that use hand_out, so the caller must not release it on
// that account. Null means that no shape is active.
shape_interface* scene_impl::get_active_shape() { return active_; }

// The comparison is exact, including case. The result is borrowed from shapes_, which keeps the
// reference.
shape_impl* scene_impl::find_shape(const std::string& name) {
    for (auto& s : shapes_)
        if (s->name() == name) return s.get();
    return nullptr;
}

// Keeps names unique in shapes_: a known name gives the shape that already has it. Neither the
// modified mark nor the active shape is touched.
shape_impl* scene_impl::add_shape(const std::string& name) {
    if (shape_impl* s = find_shape(name)) return s;
    shapes_.push_back(ref_ptr<shape_impl>::retain(new shape_impl(this, name)));
    return shapes_.back().get();
}

// An empty name means no active shape. An unknown name answers false and leaves the active shape
// alone, while naming the shape that is already active still sends a notification.
bool scene_impl::set_active_shape(const std::string& name) {
    shape_impl* next = nullptr;
    if (!name.empty()) {
        next = find_shape(name);
        if (!next) return false;
    }
    active_ = next;
    notify_active_shape_changed();
    return true;
}

void scene_impl::notify_active_shape_changed() {
    // A listener may itself change the active shape or its streams, which leads back here. Such
    // nested notifications are dropped, not queued, which prevents endless recursion.
    if (notifying_ || !host_.on_active_shape_changed) return;
    notifying_ = true;
    try {
        host_.on_active_shape_changed();
    } catch (...) {
        // Without this reset an exception from the listener would leave the flag set and silence
        // later notifications.
        notifying_ = false;
        throw;
    }
    notifying_ = false;
}

// ---- scene files ----

void scene_impl::save_file(const std::string& path) {
    std::ostringstream out;
    const animation_fields& a = animation_;
    rendering_impl& r = *rendering_;
    out << "tolvex-host scene 1\n";
    out << "name " << escape_name(name_) << "\n";
    out << "frames " << frame_count_ << "\n";
    out << "frame " << float_text(frame_) << "\n";
    out << "camera " << float_text(camera_.position.x) << " " << float_text(camera_.position.y) << " "
        << float_text(camera_.position.z) << " " << float_text(camera_.target.x) << " " << float_text(camera_.target.y)
        << " " << float_text(camera_.target.z) << " " << float_text(camera_.fov_degrees) << "\n";
    out << "animation " << a.rows << " " << a.leading_frames << " " << a.trailing_frames << " " << a.start_frame << " "
        << a.end_frame << " " << a.unlabelled_setting << " " << float_text(a.step) << " " << a.frame_rate << " "
        << a.object << " " << a.time_code << " " << a.drop_frame << " " << a.auto_scaling << "\n";
    out << "image " << r.width() << " " << r.height() << "\n";
    out << "keep-z " << r.get_keep_z() << "\n";
    out << "real-color " << r.get_real_color() << "\n";
    // The count precedes the ids so that the reader knows how many to expect: a chain of 7 and 0
    // is written "chain 2 7 0".
    out << "chain " << r.chain().size();
    for (int id : r.chain()) out << " " << id;
    out << "\n";
    for (auto& [id, s] : streams_) out << "stream " << id << " " << hex_of(s->content()) << "\n";
    for (auto& [id, s] : effector_streams_) out << "effector-stream " << id << " " << hex_of(s->content()) << "\n";
    for (auto& [id, s] : r.effector_settings()) out << "rendering-stream " << id << " " << hex_of(s->content()) << "\n";
    int active_index = -1;
    for (size_t i = 0; i < shapes_.size(); ++i) {
        // A shape's streams must follow its own line directly, because the reader gives a
        // shape-stream record to the last shape it has read.
        out << "shape " << escape_name(shapes_[i]->name()) << "\n";
        for (auto& [id, s] : shapes_[i]->streams()) out << "shape-stream " << id << " " << hex_of(s->content()) << "\n";
        if (shapes_[i].get() == active_) active_index = static_cast<int>(i);
    }
    // Comes after the shapes, since the reader checks the index against the shapes read so far. -1
    // stands for no active shape.
    out << "active " << active_index << "\n";
    // Lets open_file tell a complete file from one that was cut off at a line end.
    out << "end\n";
    write_file_safely(utf8_to_plugin(path), out.str(), "scene file");
    // Reached only when the write succeeded; a failed one throws and the scene stays marked as
    // modified.
    modified_ = false;
}

// Throws host_error on a bad file. Records left out take the starting values below, such as 30
// frames and a 160 x 120 image, except that the name stays the scene's present one.
void scene_impl::open_file(const std::string& path) {
    std::ifstream in(host_path(path), std::ios::binary);
    if (!in) throw host_error("cannot read the scene file " + path);
    std::string line;
    int number = 1;
    // Captures the line counter by reference, so the message names the line being read at the time
    // of the error.
    auto bad = [&](const std::string& why) {
        return host_error("scene file " + path + " line " + std::to_string(number) + ": " + why);
    };
    if (!std::getline(in, line) || line.rfind("tolvex-host scene 1", 0) != 0) throw host_error("not a scene file: " + path);

    // Everything is read into new values first; the scene changes only when the whole file is good.
    std::string name = name_;
    int frames = 30;
    float frame = 0;
    camera_setup camera;
    animation_fields a;
    int width = 160, height = 120;
    bool keep_z = true, real_color = false;
    std::vector<int> chain(10, 0);
    std::map<int, std::vector<uint8_t>> streams, effector_streams, rendering_streams;
    std::vector<std::pair<std::string, std::map<int, std::vector<uint8_t>>>> shapes;
    int active = -1;
    bool ended = false;
    auto read_stream = [&](std::istringstream& words, std::map<int, std::vector<uint8_t>>& into) {
        long long id = 0;
        std::string hex;
        // The id is read as long long and then tested against the 32-bit range before the
        // narrowing cast. When an id is repeated, the later content replaces the earlier.
        if (!(words >> id >> hex) || id < INT32_MIN || id > INT32_MAX) throw bad("bad stream record");
        std::vector<uint8_t> bytes;
        if (!bytes_of(hex, bytes)) throw bad("bad stream content");
        into[static_cast<int>(id)] = std::move(bytes);
    };
    while (std::getline(in, line)) {
        ++number;
        // Accepts files with CRLF line ends. Without this a blank line would still hold a carriage
        // return and be refused as an unknown record.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "name") {
            std::string text;
            words >> text;
            if (!unescape_name(text, name)) throw bad("bad name");
        } else if (key == "frames") {
            if (!(words >> frames) || frames < 1 || frames > max_frames) throw bad("bad frame count");
        } else if (key == "frame") {
            // Not compared with the frame count, whose record may come later; current_frame_number
            // clamps when the frame is used.
            if (!(words >> frame) || !std::isfinite(frame)) throw bad("bad frame");
        } else if (key == "camera") {
            camera_setup& c = camera;
            if (!(words >> c.position.x >> c.position.y >> c.position.z >> c.target.x >> c.target.y >> c.target.z >>
                  c.fov_degrees) ||
                !finite_all({c.position.x, c.position.y, c.position.z, c.target.x, c.target.y, c.target.z, c.fov_degrees}) ||
                c.fov_degrees <= 0 || c.fov_degrees >= 180)
                throw bad("bad camera");
        } else if (key == "animation") {
            int object = 0, time_code = 0, drop = 0, scaling = 0;
            if (!(words >> a.rows >> a.leading_frames >> a.trailing_frames >> a.start_frame >> a.end_frame >>
                  a.unlabelled_setting >> a.step >> a.frame_rate >> object >> time_code >> drop >> scaling))
                throw bad("bad animation settings");
            // The switches are read as ints, so a value other than 0 counts as true; reading
            // straight into a bool would fail on a number such as 2.
            a.object = object, a.time_code = time_code, a.drop_frame = drop, a.auto_scaling = scaling;
        } else if (key == "image") {
            if (!(words >> width >> height) || width < 1 || height < 1 || width > max_image_side || height > max_image_side)
                throw bad("bad image size");
        } else if (key == "keep-z" || key == "real-color") {
            int v = 0;
            if (!(words >> v)) throw bad("bad " + key);
            (key == "keep-z" ? keep_z : real_color) = v != 0;
        } else if (key == "chain") {
            int count = 0;
            if (!(words >> count) || count < 0 || count > max_chain) throw bad("bad chain");
            chain.assign(static_cast<size_t>(count), 0);
            for (int& id : chain)
                if (!(words >> id)) throw bad("bad chain");
        } else if (key == "stream") {
            read_stream(words, streams);
        } else if (key == "effector-stream") {
            read_stream(words, effector_streams);
        } else if (key == "rendering-stream") {
            read_stream(words, rendering_streams);
        } else if (key == "shape") {
            std::string text, shape_name;
            words >> text;
            // Shapes need a name, because set_active_shape takes the empty one to mean no shape.
            if (!unescape_name(text, shape_name) || shape_name.empty()) throw bad("bad shape");
            shapes.push_back({shape_name, {}});
        } else if (key == "shape-stream") {
            if (shapes.empty()) throw bad("shape stream without a shape");
            read_stream(words, shapes.back().second);
        } else if (key == "active") {
            if (!(words >> active) || active < -1 || active >= static_cast<int>(shapes.size())) throw bad("bad active shape");
        } else if (key == "end") {
            ended = true;
            // Nothing after the end record is read.
            break;
        } else {
            throw bad("unknown record " + key);
        }
    }
    if (!ended) throw host_error("scene file " + path + " is cut short");

    name_ = name;
    frame_count_ = frames;
    frame_ = frame;
    camera_ = camera;
    animation_ = a;
    rendering_impl& r = *rendering_;
    r.set_image_size(width, height);
    r.set_keep_z(keep_z);
    r.set_real_color(real_color);
    r.chain() = chain;
    // Builds new stream objects instead of refilling the old ones. A plug-in that still holds an
    // old stream keeps that object, but it no longer belongs to the scene and is not saved with
    // it.
    auto fill = [&](const std::map<int, std::vector<uint8_t>>& from, stream_map& into) {
        into.clear();
        for (auto& [id, bytes] : from) {
            auto s = make_stream();
            s->set_content(bytes);
            into[id] = s;
        }
    };
    fill(streams, streams_);
    fill(effector_streams, effector_streams_);
    fill(rendering_streams, r.effector_settings());
    // Shapes may live on through references held elsewhere, so they are detached before the list
    // lets go of them.
    for (auto& s : shapes_) s->detach();
    shapes_.clear();
    // active_ is a plain pointer into shapes_, so it must not survive the clearing of the list.
    active_ = nullptr;
    for (auto& [shape_name, shape_streams] : shapes) {
        // For a repeated name add_shape gives the shape already made, so the streams of both
        // records end up on one shape, the later winning for an equal id.
        shape_impl* s = add_shape(shape_name);
        for (auto& [id, bytes] : shape_streams) {
            auto stream = ref_ptr<stream_impl>::retain(new stream_impl(host_));
            stream->on_write = [this] { modified_ = true; };
            stream->set_content(bytes);
            // Put into the map directly, so loading sends no active shape notification as
            // create_attribute_stream could.
            s->streams()[id] = stream;
        }
    }
    // Tested again because repeated names can leave fewer shapes than the file listed.
    if (active >= 0 && active < static_cast<int>(shapes_.size())) active_ = shapes_[static_cast<size_t>(active)].get();
    // Cleared last, so that marks set while the new content is filled in do not make a freshly
    // loaded scene look edited.
    modified_ = false;
}

} // namespace reference_host
