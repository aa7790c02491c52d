// The progress of a window command as the host sees it: the frames it renders, the frames a
// plug-in makes current and shows without rendering them, and the movies it finishes; one
// "[progress]" line a frame and one at the end (docs/host-scripts.md, "Progress of a command").
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/renderer.h" // before host_application.h, whose rendering header needs it
#include "core/host_application.h"

namespace reference_host {

class command_progress {
public:
    // Watches from here on; what names the command in the end line ("render", "exe", a menu item).
    command_progress(host_application& host, std::string what);
    // Stops watching and gives the hooks back as they were.
    ~command_progress();
    command_progress(const command_progress&) = delete;
    command_progress& operator=(const command_progress&) = delete;

    // The end line, printed when the command rendered or effected a frame or finished a movie.
    void finish();

    // The end line's text for these figures (empty when there is nothing to say).
    struct movie_made {
        std::string path; // where the movie is after the command
        int frames = 0;
        bool kept = true; // false: the plug-in removed it afterwards
    };
    static std::string summary(const std::string& what, int rendered, int effected, double seconds,
                               const std::vector<movie_made>& movies);

private:
    void frame_line(const char* doing, int frame);

    host_application& host_;
    std::string what_;
    std::chrono::steady_clock::time_point start_;
    std::function<void(int)> render_hook_, update_hook_;
    std::function<void(float)> frame_hook_;
    std::function<void(const std::string&, int)> movie_hook_;
    int pending_frame_ = -1; // made current by the plug-in, not yet rendered or shown
    int rendered_ = 0, effected_ = 0;
    std::vector<movie_made> movies_;
    bool finished_ = false;
};

} // namespace reference_host
