// A movie made under a temporary name beside its file and put in place only when complete.
#pragma once
#include <string>

#include "core/state.h"

namespace tolvex {

// The temporary name of a movie: ".tmp" before the file name's extension (appended when it has
// none), in the same folder; empty when the movie has no name or the result does not fit a path.
std::string temporary_movie_path(const char* movie_path);

// The report of a movie that could not be made or finished.
std::string movie_not_made_text(const char* movie_path, bool japanese);

class pending_movie {
public:
    // Begins the movie under its temporary name; false when the host cannot make it.
    pending_movie(rendering_interface* rendering, const char* movie_path, bool new_file, int frame_rate);
    // A movie still open is ended and its temporary removed (a run that did not complete).
    ~pending_movie();
    pending_movie(const pending_movie&) = delete;
    pending_movie& operator=(const pending_movie&) = delete;

    bool is_open() const { return open_; }
    // Ends the movie. With complete, the finished file replaces the movie; otherwise, or when the
    // host did not finish it, the temporary is removed and the movie stays as it was. true when the
    // new movie is in place.
    bool finish(bool complete);

private:
    rendering_interface* rendering_;
    std::string path_;
    std::string temporary_;
    bool open_ = false;
};

} // namespace tolvex
