#include "effects/pending_movie.h"

#include "platform/platform.h"

namespace tolvex {

std::string temporary_movie_path(const char* movie_path) {
    if (!movie_path || !movie_path[0]) return {};
    std::string path(movie_path);
    const char* last = platform::last_separator(path.c_str());
    const size_t name_start = last ? static_cast<size_t>(last - path.c_str()) + 1 : 0;
    const size_t dot = path.rfind('.');
    const size_t insert_at = (dot != std::string::npos && dot >= name_start) ? dot : path.size();
    path.insert(insert_at, ".tmp");
    if (path.size() > path_size - 1) return {};
    return path;
}

std::string movie_not_made_text(const char* movie_path, bool japanese) {
    return format_text(tr(japanese, "Cannot create movie file %s", "ムービーファイル %s を作成できません。"), movie_path);
}

pending_movie::pending_movie(rendering_interface* rendering, const char* movie_path, bool new_file, int frame_rate)
    : rendering_(rendering), path_(movie_path ? movie_path : ""), temporary_(temporary_movie_path(movie_path)) {
    if (temporary_.empty()) return;
    int extra_1 = 0, extra_2 = 0;
    open_ = rendering_->begin_movie(temporary_.c_str(), new_file, movie_codec_animation, 32, frame_rate, frame_rate,
                                    extra_1, extra_2);
    if (!open_) platform::remove_file(temporary_.c_str());
}

pending_movie::~pending_movie() {
    if (!open_) return;
    try {
        rendering_->end_movie();
    } catch (...) {
    }
    platform::remove_file(temporary_.c_str());
}

bool pending_movie::finish(bool complete) {
    if (!open_) return false;
    open_ = false;
    bool ended = true;
    try {
        rendering_->end_movie();
    } catch (...) {
        ended = false;
    }
    if (complete && ended && platform::file_exists(temporary_.c_str()) &&
        platform::replace_file(temporary_.c_str(), path_.c_str()))
        return true;
    platform::remove_file(temporary_.c_str());
    return false;
}

} // namespace tolvex
