/*
 * Writes a movie under a temporary name beside its target and renames it over the target only once
 * it is complete. The constructor clears leftovers, announces its token in the folder and has the
 * host begin the movie; finish then ends it, flushes it, and replaces, keeps or removes it. The
 * destructor covers a movie that was never finished, with open_ deciding which of the two ends it.
 * end_pending_movie turns the outcome into a message for the user.
 */
#include "effects/pending_movie.h"

#include "platform/platform.h"
#include "results/staged_result.h"

namespace tolvex {

std::string temporary_movie_path(const char* movie_path, const std::string& token) {
    if (!movie_path || !movie_path[0]) return {};
    const std::string path = platform::temporary_name(movie_path, token);
    // Leaves one byte for the terminator: a name of exactly path_size - 1 bytes still passes.
    if (path.size() > path_size - 1) return {};
    return path;
}

std::string movie_not_made_text(const char* movie_path, bool japanese) {
    return format_text(tr(japanese, "Cannot create movie file %s", "ムービーファイル %s を作成できません。"), movie_path);
}

std::string movie_kept_aside_text(const char* temporary_path, const char* movie_path, bool japanese) {
    return format_text(tr(japanese, "The new movie was written to %s because %s could not be replaced.",
                          "新しいムービーは %s に書き込まれました。%s を置き換えられなかったためです。"),
                       temporary_path, movie_path);
}

// temporary_ is computed from token_, so token_ must stay declared before it in the class.
pending_movie::pending_movie(rendering_interface* rendering, const char* movie_path, bool new_file, int frame_rate)
    : rendering_(rendering), path_(movie_path ? movie_path : ""), token_(platform::new_write_token()),
      temporary_(temporary_movie_path(movie_path, token_)) {
    if (temporary_.empty()) return;
    const std::string folder = folder_of(path_);
    remove_dead_temporaries(folder, path_.substr(folder.size()));
    presence_ = std::make_unique<folder_lock>(folder);
    // Announced before the host creates the file, so that the token is already known when the
    // temporary appears.
    if (presence_->is_open()) presence_->announce(token_);
    int extra_1 = 0, extra_2 = 0;
    open_ = rendering_->begin_movie(temporary_.c_str(), new_file, movie_codec_animation, 32, frame_rate, frame_rate,
                                    extra_1, extra_2);
    // The host may have created the file before it failed.
    if (!open_) platform::remove_file(temporary_.c_str());
}

pending_movie::~pending_movie() {
    if (!open_) return;
    // An exception leaving a destructor would end the process.
    try {
        rendering_->end_movie();
    } catch (...) {
    }
    platform::remove_file(temporary_.c_str());
}

movie_end pending_movie::finish(bool complete) {
    if (!open_) return movie_end::not_made;
    // Cleared before end_movie, so that the destructor cannot end the movie a second time, even
    // after a throw.
    open_ = false;
    bool ended = true;
    try {
        rendering_->end_movie();
    } catch (...) {
        ended = false;
    }
    // Flushed before the rename, so that the movie's name never passes to data not yet on the
    // disk.
    if (complete && ended && platform::flush_to_disk(temporary_.c_str())) {
        // The whole run's movie is never thrown away: when the old one cannot be replaced (open in
        // a player on Windows, a folder in its place) the new one stays beside it, under a name no
        // cleaning of temporaries takes.
        if (platform::replace_file(temporary_.c_str(), path_.c_str())) {
            platform::flush_folder(folder_of(path_).c_str());
            return movie_end::in_place;
        }
        std::string aside = temporary_;
        // Cuts only the ".tmp": with token p12, "a.p12.tmp.mov" becomes "a.p12.mov".
        aside.erase(aside.find("." + token_ + ".tmp") + token_.size() + 1, 4);
        // When this rename fails too, temporary_ keeps the old name, which is where the report
        // must point.
        if (platform::replace_file(temporary_.c_str(), aside.c_str())) temporary_ = aside;
        return movie_end::kept_aside;
    }
    platform::remove_file(temporary_.c_str());
    return complete ? movie_end::not_made : movie_end::dropped;
}

bool end_pending_movie(scene_interface* scene, pending_movie& movie, bool complete, bool japanese) {
    // A movie that never began also gives true, without a report.
    if (!movie.is_open()) return true;
    switch (movie.finish(complete)) {
    case movie_end::not_made:
        scene->message(movie_not_made_text(movie.path().c_str(), japanese).c_str());
        return false;
    case movie_end::kept_aside:
        scene->show_message_box(
            movie_kept_aside_text(movie.temporary().c_str(), movie.path().c_str(), japanese).c_str(), false);
        return false;
    default:
        return true;
    }
}

} // namespace tolvex
