/*
 * Keeps the image of the image window and renders the scene into it, calling a chain of effector
 * plug-ins around each frame. run creates the chain's components, takes them through begin, the
 * steps of each frame and finish, and render_frame_into_window moves each finished frame into the
 * window with image_impl::take. The movie methods read their pixels from that same window, so a
 * frame has to be rendered before add_movie_frame is called, between begin_movie and end_movie.
 * Settings streams are kept per plug-in id and outlive both a run and a change of the chain.
 */
#include "core/rendering_impl.h"

#include <cstdio>

#include "core/host_application.h"
#include "core/foreign_call.h"
#include "core/image_files.h"
#include "core/renderer.h"
#include "core/scene_impl.h"
#include "core/text_codec.h"
#include "tolvex/platform/fault_guard.h"
#include "tolvex/platform/host_boundary.h"
#include "tolvex/platform/platform.h"

namespace reference_host {

namespace {

constexpr int max_image_side = 16384;

std::string hex_id(int id) {
    char buf[16];
    // The cast makes a negative id print as its 32-bit pattern: -1 gives 0xFFFFFFFF.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(id));
    return buf;
}

// Releases a plug-in object under the fault guard; a fault in its Release leaves it alone.
void release_guarded(ref_ptr<unknown_interface>& p) {
    if (!p) return;
    // The reference is taken out of p before the call, so p is already empty if Release faults and
    // its destructor cannot release the object a second time.
    unknown_interface* raw = p.release_ownership();
    tolvex::platform::guarded([raw] { raw->Release(); });
}

} // namespace

// ---- image ----

void image_impl::get_size(int& width, int& height) {
    width = width_;
    height = height_;
}

// right and bottom are exclusive: the whole of a 640 x 480 image is (0, 0, 640, 480). An empty
// rectangle such as (5, 5, 5, 9) passes. The copy helpers below do no range check of their own and
// rely on this one having run first.
void image_impl::check(const pixel_rect& r) const {
    if (!present_) throw host_error("the image window has no image");
    if (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_ || r.left > r.right || r.top > r.bottom)
        throw host_error("rectangle (" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
                         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ") outside the image of " +
                         std::to_string(width_) + " x " + std::to_string(height_));
}

namespace {
template <class T>
void copy_out(const std::vector<T>& from, int width, const pixel_rect& r, T* block) {
    // An empty rectangle returns before the null test, so it may come with a null block.
    if (r.right == r.left || r.bottom == r.top) return;
    if (!block) throw host_error("no block");
    size_t w = static_cast<size_t>(r.right - r.left);
    // The block is packed, with no gap between rows. For an image 100 wide and the rectangle (10,
    // 20, 13, 22), w is 3: elements 2010 to 2012 go to block 0 to 2, and 2110 to 2112 go to block
    // 3 to 5.
    for (int y = r.top; y < r.bottom; ++y)
        std::copy_n(from.begin() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(r.left)), w,
                    block + static_cast<size_t>(y - r.top) * w);
}
template <class T>
void copy_in(std::vector<T>& to, int width, const pixel_rect& r, const T* block) {
    if (r.right == r.left || r.bottom == r.top) return;
    if (!block) throw host_error("no block");
    size_t w = static_cast<size_t>(r.right - r.left);
    // The same arithmetic as in copy_out with source and target exchanged; pixels outside the
    // rectangle keep their values.
    for (int y = r.top; y < r.bottom; ++y)
        std::copy_n(block + static_cast<size_t>(y - r.top) * w, w,
                    to.begin() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(r.left)));
}
} // namespace

void image_impl::get_pixel_block(const pixel_rect& rect, pixel_rgba* block) {
    tolvex::platform::host_operation([&] {
        check(rect);
        copy_out(pixels_, width_, rect, block);
    });
}
void image_impl::set_pixel_block(const pixel_rect& rect, const pixel_rgba* block) {
    tolvex::platform::host_operation([&] {
        check(rect);
        copy_in(pixels_, width_, rect, block);
    });
}
void image_impl::get_z_block(const pixel_rect& rect, z_value* block) {
    tolvex::platform::host_operation([&] {
        check(rect);
        // Without Z values z_ is empty although width_ and height_ are set, so passing check alone
        // would not make the copy valid.
        if (!has_z_) throw host_error("the image has no Z values");
        copy_out(z_, width_, rect, block);
    });
}
void image_impl::set_z_block(const pixel_rect& rect, const z_value* block) {
    tolvex::platform::host_operation([&] {
        check(rect);
        if (!has_z_) throw host_error("the image has no Z values");
        copy_in(z_, width_, rect, block);
    });
}
void image_impl::get_real_color_block(const pixel_rect& rect, real_color_value* block) {
    tolvex::platform::host_operation([&] {
        check(rect);
        // real_color_ is filled only when the last frame was rendered with real colour; otherwise
        // it is empty and must not be indexed.
        if (!has_real_color_) throw host_error("the image has no real colour");
        copy_out(real_color_, width_, rect, block);
    });
}
void image_impl::set_real_color_block(const pixel_rect& rect, const real_color_value* block) {
    tolvex::platform::host_operation([&] {
        check(rect);
        if (!has_real_color_) throw host_error("the image has no real colour");
        copy_in(real_color_, width_, rect, block);
    });
}

image_interface* image_impl::duplicate_image(int bits_per_pixel) {
    return tolvex::platform::host_operation([&] {
        if (bits_per_pixel != 24 && bits_per_pixel != 32)
            throw host_error("duplicate_image: " + std::to_string(bits_per_pixel) + " bits per pixel");
        if (!present_) throw host_error("the image window has no image");
        // The copy takes the pixels only. It has neither Z nor real colour, so the block methods
        // for those throw on it.
        auto* copy = new image_impl(host_);
        copy->present_ = true;
        copy->width_ = width_;
        copy->height_ = height_;
        copy->pixels_ = pixels_;
        // 24 bits per pixel changes no storage, it only makes each pixel opaque.
        if (bits_per_pixel == 24)
            for (pixel_rgba& p : copy->pixels_) p.a = 255;
        // This reference is the caller's, who has to release it.
        copy->AddRef();
        return copy;
    });
}

void image_impl::save_image(const char* path) {
    tolvex::platform::host_operation([&] {
        if (!present_) throw host_error("the image window has no image");
        if (!path || !*path) throw host_error("save_image: no path");
        if (!write_bmp_file(path)) throw host_error(std::string("cannot write the image ") + plugin_to_utf8(path));
    });
}

bool image_impl::write_bmp_file(const std::string& path) const {
    return present_ && write_bmp32(path, width_, height_, pixels_.data());
}

bool image_impl::write_png_file(const std::string& path) const {
    return present_ && write_png(path, width_, height_, pixels_.data());
}

// The flags and buffers change together, and the buffers that are not wanted are emptied, so Z or
// real colour of an earlier frame cannot be read beside the new pixels. frame is left without the
// buffers that were moved out of it.
void image_impl::take(frame_buffers&& frame, bool keep_z) {
    width_ = frame.width;
    height_ = frame.height;
    pixels_ = std::move(frame.pixels);
    has_z_ = keep_z;
    if (keep_z)
        z_ = std::move(frame.z);
    else
        z_.clear();
    has_real_color_ = frame.has_real_color;
    if (has_real_color_)
        real_color_ = std::move(frame.real_color);
    else
        real_color_.clear();
    present_ = true;
}

// The old picture is not scaled but replaced by transparent black, with Z at the background
// distance. Each buffer in use has to hold exactly width x height elements, because check tests
// rectangles against the two sizes and not against the vectors.
void image_impl::resize(int width, int height) {
    width_ = width;
    height_ = height;
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    pixels_.assign(n, pixel_rgba{0, 0, 0, 0});
    if (has_z_) z_.assign(n, background_z);
    if (has_real_color_) real_color_.assign(n, real_color_value{0, 0, 0});
}

void image_impl::clear() {
    present_ = has_z_ = has_real_color_ = false;
    width_ = height_ = 0;
    pixels_.clear();
    z_.clear();
    real_color_.clear();
}

// ---- rendering ----

struct rendering_impl::chain_member {
    int plugin_id = 0;
    ref_ptr<unknown_interface> component;
    // A second view of component without a reference of its own, valid only as long as component
    // is held.
    effector_interface* effector = nullptr;
    ref_ptr<stream_impl> settings;
    // The component is released here, before the members go, so its settings stream still exists
    // while the plug-in cleans up. This also runs when an exception leaves run.
    ~chain_member() { release_guarded(component); }
};

rendering_impl::rendering_impl(host_application& host, scene_impl* scene) : host_(host), scene_(scene) {}

// For work that cannot be done without a scene. The setters test scene_ themselves instead, and
// still take the new value when it is null.
scene_impl& rendering_impl::scene() const {
    if (!scene_) throw host_error("the scene of these rendering options is closed");
    return *scene_;
}

void rendering_impl::get_image_size(int& width, int& height) {
    width = width_;
    height = height_;
}

void rendering_impl::set_image_size(int width, int height) {
    if (width < 1 || height < 1 || width > max_image_side || height > max_image_side)
        throw host_error("image size " + std::to_string(width) + " x " + std::to_string(height) + " out of range");
    // Setting the same size again must not reach resize, which would wipe the rendered picture,
    // nor mark the scene as modified.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    image_impl& window = host_.image_window();
    if (window.has_image()) window.resize(width, height);
    if (scene_) scene_->set_modified(true);
}

// Null when nothing has been rendered; otherwise the caller gets a reference of its own and has to
// release it.
image_interface* rendering_impl::get_image_interface() {
    image_impl& window = host_.image_window();
    if (!window.has_image()) return nullptr;
    window.AddRef();
    return &window;
}

void rendering_impl::update_image_window() {
    ++update_image_window_count_;
    if (host_.on_image_update) host_.on_image_update(update_image_window_count_);
}

// Raised as the host raises across modules: nothing in this frame owns memory.
void rendering_impl::check_position(int position) {
    // Positions run from 0 to the count less one, so an empty chain refuses them all.
    if (position >= 0 && position < count_effectors()) return;
    // Two numbers of 11 characters each give a text of 62 characters, so 80 bytes are enough.
    char text[80];
    std::snprintf(text, sizeof text, "effector position %d outside the chain of %d", position, count_effectors());
    tolvex::platform::raise_host_error(text);
}

int rendering_impl::get_effector_plugin_id(int position) {
    check_position(position);
    return chain_[static_cast<size_t>(position)];
}

void rendering_impl::set_effector_plugin_id(int position, int plugin_id) {
    check_position(position);
    chain_[static_cast<size_t>(position)] = plugin_id;
    if (scene_) scene_->set_modified(true);
}

// The length of the chain may change here, unlike in set_effector_plugin_id. settings_ is left
// alone, so an effector that is taken out and put back finds its settings again.
void rendering_impl::set_chain(const std::vector<int>& ids) {
    chain_ = ids;
    if (scene_) scene_->set_modified(true);
}

stream_interface* rendering_impl::get_effector_stream(int plugin_id) {
    // Streams are found by plug-in id and not by position, so an effector that stands twice in the
    // chain has one stream for both. There is none until its settings have been asked for.
    auto it = settings_.find(plugin_id);
    if (it == settings_.end()) return nullptr;
    it->second->AddRef();
    return it->second.get();
}

bool rendering_impl::ask_effector_settings(int plugin_id) {
    ref_ptr<unknown_interface> component(host_.create_component(effector_iid, plugin_id));
    if (!component) throw host_error("no effector " + hex_id(plugin_id));
    auto* effector = static_cast<effector_interface*>(component.get());
    auto& stream = settings_[plugin_id];
    // The stream is made the first time and reused later, so the effector is handed what it stored
    // before.
    if (!stream) {
        stream = ref_ptr<stream_impl>::retain(new stream_impl(host_));
        scene_impl* scene = scene_;
        stream->on_write = [scene] {
            if (scene) scene->set_modified(true);
        };
    }
    // A reference of its own keeps the stream alive during the call, whatever happens to settings_
    // meanwhile.
    ref_ptr<stream_impl> settings = stream;
    bool confirmed = false;
    try {
        foreign_call(host_.io(), [&] { confirmed = effector->effector_ask_settings(settings.get()); });
    } catch (...) {
        // Released here under the guard; otherwise the destructor of component would call the
        // plug-in's Release unguarded while the exception is on its way.
        release_guarded(component);
        throw;
    }
    release_guarded(component);
    if (scene_) scene_->set_modified(true);
    return confirmed;
}

void rendering_impl::render_frame_into_window(int frame) {
    // The frame is built in local buffers and moved to the window at the end, so a rendering that
    // throws leaves the previous picture in place.
    frame_buffers buffers;
    std::function<void(float)> progress;
    interaction& io = host_.io();
    if (io.interactive && !io.quiet)
        progress = [frame](float f) {
            // The carriage return rewrites one line, and standard error keeps the progress out of
            // the host's lines on standard output. A fraction of 0.5 shows as 50%.
            std::fprintf(stderr, "\rrendering frame %d: %3d%%", frame, static_cast<int>(f * 100));
            std::fflush(stderr);
        };
    render_frame(scene().camera(), frame, width_, height_, real_color_, buffers, progress, samples_);
    if (progress) std::fputs("\n", stderr);
    host_.image_window().take(std::move(buffers), keep_z_);
}

void rendering_impl::run(int first, int last, bool set_frames) {
    scene_impl& s = scene();
    std::vector<std::unique_ptr<chain_member>> members;
    for (int id : chain_) {
        // Id 0 is an empty place in the chain.
        if (id == 0) continue;
        auto m = std::make_unique<chain_member>();
        m->plugin_id = id;
        m->component.reset(host_.create_component(effector_iid, id));
        // A missing effector is reported and left out, and the rendering goes on with the others.
        if (!m->component) {
            host_.io().message("host: effector " + hex_id(id) + " of the rendering options is not installed");
            continue;
        }
        m->effector = static_cast<effector_interface*>(m->component.get());
        auto it = settings_.find(id);
        // An effector without stored settings gets an empty stream for this run only. It is not
        // entered in settings_, so what is written to it is gone afterwards.
        m->settings = it != settings_.end() ? it->second : ref_ptr<stream_impl>::retain(new stream_impl(host_));
        members.push_back(std::move(m));
    }
    auto render_object = ref_ptr<render_object_impl>::retain(new render_object_impl);
    render_object->frame = first;
    // Takes one step through the whole chain, in chain order, before the next step begins. A
    // failing effector ends the run at once: those after it are not called, finish is not reached,
    // and the members are released on the way out.
    auto each = [&](const char* operation, int frame, auto call) {
        for (auto& m : members) {
            // Noted before the call, so a call that fails is the last one in the list.
            chain_calls_.push_back(chain_call{m->plugin_id, operation, frame});
            effector_interface* e = m->effector;
            try {
                foreign_call(host_.io(), [&] { call(e, m.get()); });
            } catch (const host_error& error) {
                // Whose the fault is: the effector by name, the call and the frame.
                std::string name = host_.component_name(effector_iid, m->plugin_id);
                std::string reason = error.what();
                const std::string guard = "fault in plug-in: ";
                // The prefix is cut off because the new text already names the effector. For an
                // effector named Glow, "fault in plug-in: X" in apply at frame 12 becomes "Glow:
                // effector_apply at frame 12: X".
                if (reason.compare(0, guard.size(), guard) == 0) reason.erase(0, guard.size());
                throw host_error((name.empty() ? hex_id(m->plugin_id) : name) + ": effector_" + operation +
                                 " at frame " + std::to_string(frame) + ": " + reason);
            }
        }
    };
    each("begin", first, [&](effector_interface* e, chain_member* m) {
        e->effector_begin(render_object.get(), m->settings.get());
    });
    for (int frame = first; frame <= last; ++frame) {
        // The scene moves to the frame before frame_begin, so the effectors already find it there.
        // render passes false because its single frame is the scene's current one.
        if (set_frames) s.set_scene_frame(static_cast<float>(frame));
        // The effectors were given this object in begin; its frame number is changed in place for
        // each frame.
        render_object->frame = frame;
        each("frame_begin", frame, [](effector_interface* e, chain_member*) { e->effector_frame_begin(); });
        if (host_.on_render_frame) host_.on_render_frame(frame);
        render_frame_into_window(frame);
        // Both steps come after the new picture is in the window, and the whole chain has had
        // frame_ready before the first apply.
        each("frame_ready", frame, [](effector_interface* e, chain_member*) { e->effector_frame_ready(); });
        each("apply", frame, [](effector_interface* e, chain_member*) { e->effector_apply(); });
    }
    each("finish", last, [](effector_interface* e, chain_member*) { e->effector_finish(); });
}

// A plug-in's rendering: what fails in it (a fault in an effector of the chain) is a host error
// of the operation.
void rendering_impl::render() {
    tolvex::platform::host_operation([&] {
        int frame = scene().current_frame_number();
        run(frame, frame, false);
    });
}

void rendering_impl::host_render(int first, int last) {
    scene_impl& s = scene();
    // last is inclusive: a scene of 100 frames takes 0 to 99. The test comes before run, so a bad
    // range creates no component.
    if (first < 0 || last >= s.get_frame_count() || first > last)
        throw host_error("frames " + std::to_string(first) + " to " + std::to_string(last) + " outside 0 to " +
                         std::to_string(s.get_frame_count() - 1));
    run(first, last, true);
}

void rendering_impl::start_rendering() {
    stepping_ = true;
    step_done_ = false;
}

bool rendering_impl::rendering_step() {
    if (!step_done_) {
        // Set before the rendering, so a step that throws is not tried again by the next one. The
        // first step renders the whole frame and later ones do nothing until start_rendering or
        // finish_rendering clears the mark.
        step_done_ = true;
        render();
    }
    return true;
}


void rendering_impl::finish_rendering() {
    stepping_ = false;
    step_done_ = false;
}

namespace {
// path with a temporary mark of its own before its extension, which chooses the movie's format.
std::string movie_temporary_name(const std::string& path) {
    return tolvex::platform::temporary_name(path, tolvex::platform::new_write_token());
}
} // namespace

bool rendering_impl::begin_movie(const char* path, bool, uint32_t codec, int, int frame_rate, int, int& extra_1,
                                 int& extra_2) {
    extra_1 = extra_2 = 0;
    // A movie still open is finished first, so its file is put in place and not lost.
    if (movie_) end_movie();
    std::string file = path ? path : "";
    if (file.empty()) {
        host_.io().message("host: cannot make a movie without a file name");
        return false;
    }
    // The movie is written under a temporary name and takes the old one's place only when it is
    // finished, so that a host killed meanwhile leaves the previous movie playable.
    const std::string temporary = movie_temporary_name(file);
    std::string error;
    // A frame rate of 0 or less becomes 30. The frame size is fixed here from the current image
    // size.
    movie_ = movie_writer::open(temporary, codec, width_, height_, frame_rate > 0 ? frame_rate : 30, error);
    if (!movie_) {
        // A writer that fails to open may already have created its file.
        tolvex::platform::remove_file(temporary.c_str());
        host_.io().message("host: cannot make the movie " + plugin_to_utf8(path) + ": " + error);
        return false;
    }
    movie_path_ = file;
    movie_temporary_ = temporary;
    movie_frames_ = 0;
    return true;
}

void rendering_impl::add_movie_frame() {
    if (!movie_) return; // begin_movie already reported why there is none
    image_impl& window = host_.image_window();
    if (!window.has_image() || window.width() != width_ || window.height() != height_) {
        host_.io().message("host: the image window does not fit the movie; frame left out");
        return;
    }
    if (!movie_->add_frame(window.pixels().data())) {
        host_.io().message("host: cannot add a frame to the movie " + plugin_to_utf8(movie_path_.c_str()));
        return;
    }
    // Frames left out or refused are not counted; on_movie_finished receives this number.
    ++movie_frames_;
}

void rendering_impl::end_movie() {
    if (!movie_) return;
    const bool closed = movie_->close();
    // The writer goes before the file is moved, since Windows does not as a rule replace a file
    // that is still open. An empty movie_ also makes a second end_movie do nothing.
    movie_.reset();
    // The replacement is tried only after a good close, so a movie that could not be completed
    // never takes the place of the old one; its temporary file is removed instead.
    if (!closed || !tolvex::platform::replace_file(movie_temporary_.c_str(), movie_path_.c_str())) {
        tolvex::platform::remove_file(movie_temporary_.c_str());
        host_.io().message("host: cannot finish the movie " + plugin_to_utf8(movie_path_.c_str()));
        return;
    }
    if (host_.on_movie_finished) host_.on_movie_finished(movie_path_, movie_frames_);
}

} // namespace reference_host
