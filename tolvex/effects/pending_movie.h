// A movie made under a temporary name beside its file and put in place only when complete.
#pragma once
#include <memory>
#include <string>

#include "core/state.h"
#include "results/folder_lock.h"

namespace tolvex {

// The temporary name of a movie for the writer of token: ".<token>.tmp" before the file name's
// extension (appended when it has none), in the same folder; empty when the movie has no name or
// the result does not fit a path.
std::string temporary_movie_path(const char* movie_path, const std::string& token);

// The report of a movie that could not be made or finished.
std::string movie_not_made_text(const char* movie_path, bool japanese);
// The report of a finished movie left under its temporary name because the movie could not be
// replaced.
std::string movie_kept_aside_text(const char* temporary_path, const char* movie_path, bool japanese);

// What became of a pending movie when it was ended.
enum class movie_end {
    in_place,   // the new movie replaced the old one
    dropped,    // not complete: the temporary is removed, the movie stays as it was
    not_made,   // complete, but the host did not finish it: the temporary is removed
    kept_aside, // finished, but the movie could not be replaced: the new one stays under its temporary name
};

class pending_movie {
public:
    // Begins the movie under a temporary name of its own, after removing those that killed runs
    // left; false when the host cannot make it.
    pending_movie(rendering_interface* rendering, const char* movie_path, bool new_file, int frame_rate);
    // A movie still open is ended and its temporary removed (a run that did not complete).
    ~pending_movie();
    pending_movie(const pending_movie&) = delete;
    pending_movie& operator=(const pending_movie&) = delete;

    bool is_open() const { return open_; }
    const std::string& path() const { return path_; }
    const std::string& temporary() const { return temporary_; }
    // Ends the movie. With complete, the finished file replaces the movie, or stays under its
    // temporary name when the movie cannot be replaced; otherwise, or when the host did not finish
    // it, the temporary is removed and the movie stays as it was.
    movie_end finish(bool complete);

private:
    rendering_interface* rendering_;
    std::string path_;
    std::string token_;
    std::string temporary_;
    std::unique_ptr<folder_lock> presence_; // this run's temporary is alive while it is held
    bool open_ = false;
};

// Ends a begun movie (complete or not) and reports a complete one that did not take the movie's
// place: a movie not made in the message output, a movie kept aside in a box naming both paths.
// false after such a report.
bool end_pending_movie(scene_interface* scene, pending_movie& movie, bool complete, bool japanese);

} // namespace tolvex
