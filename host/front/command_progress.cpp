/*
 * Counts what a command renders, effects and writes by standing in for four of the host's hooks,
 * each passing its call on to the hook it replaced. The hooks share one pending frame: making a
 * frame current sets it, a rendering clears it, and an image update that still finds it counts an
 * effected frame. finish() then checks where the movies are on disk and prints the summary; the
 * destructor only restores the hooks, so finish() has to be called before it.
 */
#include "front/command_progress.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "core/text_codec.h"
#include "tolvex/platform/platform.h"

namespace reference_host {

namespace {

std::string frames_text(int n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

// The file a finished movie ended as: the file the host wrote, or, when a plug-in had it written
// under a temporary name and put it in place afterwards, the file of the final name.
command_progress::movie_made movie_after(const std::string& written, int frames) {
    // Paths are tested on disk in the plug-in's encoding as received; only the reported copy
    // becomes UTF-8.
    command_progress::movie_made m{plugin_to_utf8(written.c_str()), frames, true};
    if (tolvex::platform::file_exists(written.c_str())) return m;
    const size_t cut = written.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : written.substr(0, cut + 1);
    std::string final_name;
    if (!tolvex::platform::temporary_token(written.substr(folder.size()), &final_name).empty()) {
        m.path = plugin_to_utf8((folder + final_name).c_str());
        m.kept = tolvex::platform::file_exists((folder + final_name).c_str());
    } else {
        m.kept = false;
    }
    return m;
}

} // namespace

// The old hooks are copied before the body replaces them. The lambdas hold this, so the host must
// outlive the object, and nested watchers must end in reverse order.
command_progress::command_progress(host_application& host, std::string what)
    : host_(host), what_(std::move(what)), start_(std::chrono::steady_clock::now()),
      render_hook_(host.on_render_frame), update_hook_(host.on_image_update), frame_hook_(host.on_scene_frame),
      movie_hook_(host.on_movie_finished) {
    host_.on_scene_frame = [this](float frame) {
        // Frame 12.7 becomes 12; a negative or non-finite value leaves nothing pending, and the
        // test also keeps NaN out of the integer cast.
        pending_frame_ = std::isfinite(frame) && frame >= 0 ? static_cast<int>(std::floor(frame)) : -1;
        if (frame_hook_) frame_hook_(frame);
    };
    host_.on_render_frame = [this](int frame) {
        // Without this, the image update that follows a rendering would count the same frame as
        // effected too.
        pending_frame_ = -1;
        ++rendered_;
        frame_line("rendering", frame);
        if (render_hook_) render_hook_(frame);
    };
    host_.on_image_update = [this](int updates) {
        // A frame made current and then shown without a rendering: its kept result went through the plug-in.
        if (pending_frame_ >= 0) {
            ++effected_;
            frame_line("effecting", pending_frame_);
            // Cleared so that further updates of the same frame add nothing.
            pending_frame_ = -1;
        }
        if (update_hook_) update_hook_(updates);
    };
    host_.on_movie_finished = [this](const std::string& path, int frames) {
        movies_.push_back({path, frames, true});
        if (movie_hook_) movie_hook_(path, frames);
    };
}

command_progress::~command_progress() {
    host_.on_scene_frame = std::move(frame_hook_);
    host_.on_render_frame = std::move(render_hook_);
    host_.on_image_update = std::move(update_hook_);
    host_.on_movie_finished = std::move(movie_hook_);
}

void command_progress::frame_line(const char* doing, int frame) {
    scene_impl* scene = host_.scene();
    host_.io().print(std::string("[progress] ") + doing + " frame " + std::to_string(frame) + " of " +
                     std::to_string(scene ? scene->get_frame_count() : 0));
}

void command_progress::finish() {
    if (finished_) return;
    finished_ = true;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::vector<movie_made> movies;
    // Looked up only now, since a plug-in may rename or remove a movie after the hook reported it.
    for (const movie_made& m : movies_) movies.push_back(movie_after(m.path, m.frames));
    const std::string line = summary(what_, rendered_, effected_, seconds, movies);
    if (!line.empty()) host_.io().print(line);
}

std::string command_progress::summary(const std::string& what, int rendered, int effected, double seconds,
                                      const std::vector<movie_made>& movies) {
    if (rendered == 0 && effected == 0 && movies.empty()) return {};
    std::string done;
    if (rendered > 0) done = frames_text(rendered) + " rendered";
    // One rendered and two effected give "1 frame rendered, 2 frames effected".
    if (effected > 0) done += (done.empty() ? "" : ", ") + frames_text(effected) + " effected";
    if (done.empty()) done = "no frame rendered or effected";
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    std::string line = "[progress] " + what + ": " + done + " in " + time + " s";
    for (const movie_made& m : movies)
        line += m.kept ? "; movie " + m.path + " (" + frames_text(m.frames) + ")" : "; movie not kept: " + m.path;
    if (movies.empty()) line += "; no movie";
    return line;
}

} // namespace reference_host
