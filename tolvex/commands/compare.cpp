#include "commands/compare.h"

#include <optional>
#include <vector>

#include "core/command_lock.h"
#include "effects/pending_movie.h"
#include "platform/call_fault.h"
#include "platform/host_boundary.h"
#include "platform/platform.h"
#include "commands/compare_pixels.h"
#include "results/kept_result.h"
#include "commands/reload.h"
#include "commands/render_command.h"
#include "settings/naming.h"
#include "settings/records.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// Items of the comparison dialog; the frame items and the movie check box only in an animation.
constexpr int item_first_results = 0;
constexpr int item_second_results = 1;
constexpr int item_picture = 2;
constexpr int item_wipe_percent = 3;
constexpr int item_difference_factor = 4;
constexpr int item_first_frame_item = 5; // the preview's four frame items, 5 to 8
constexpr int item_movie = 9;

struct comparison_request {
    bool effected[2] = {}; // per side: its effected results instead of its kept ones
    comparison_view view;
    frame_selection frames{0, -1};
    bool slide = false;
    bool movie = false;
};

// Section n's results, kept or effected: "Section n/Kept results/Effected results".
std::string results_choice(int section, bool ja) {
    return format_text(tr(ja, "Section %d/Kept results/Effected results", "セクション %d/退避結果/エフェクタ結果"),
                       section);
}

// The request, or nothing when the dialog was cancelled.
std::optional<comparison_request> ask_comparison(scene_interface* scene, const int sections[2], bool animation,
                                                 int total_frames, bool ja) {
    ref_ptr<dialog_interface> dialog(scene->create_dialog(0));
    if (!dialog) return std::nullopt;
    dialog->set_title(tr(ja, "Compare sections", "セクションを比較"));
    dialog->append_item(item_first_results, dialog_item_kind::choice, results_choice(sections[0], ja).c_str());
    dialog->append_item(item_second_results, dialog_item_kind::choice, results_choice(sections[1], ja).c_str());
    dialog->append_item(item_picture, dialog_item_kind::choice,
                        tr(ja, "Picture/Side by side/Wipe/Difference", "表示/左右に並べる/ワイプ/差分"));
    dialog->append_item(item_wipe_percent, dialog_item_kind::integer, tr(ja, "Wipe position(0-100%)", "ワイプ位置(0-100%)"));
    dialog->append_item(item_difference_factor, dialog_item_kind::integer,
                        tr(ja, "Difference factor(0 auto, 1-64)", "差分の倍率(0 自動, 1-64)"));
    if (animation) {
        append_preview_frame_items(dialog.get(), item_first_frame_item, total_frames, ja);
        dialog->append_item(item_movie, dialog_item_kind::check_box, tr(ja, "Make comparison movie", "比較ムービーを作成"));
    }
    dialog->finish_items();
    dialog->set_choice(item_first_results, 0);
    dialog->set_choice(item_second_results, 0);
    dialog->set_choice(item_picture, 0);
    dialog->set_int(item_wipe_percent, 50);
    dialog->set_int(item_difference_factor, auto_difference_factor);
    if (animation) {
        start_preview_frame_items(dialog.get(), item_first_frame_item);
        dialog->set_bool(item_movie, false);
    }
    if (!dialog->ask()) return std::nullopt;

    comparison_request request;
    int first = 0, second = 0, picture = 0;
    dialog->get_choice(item_first_results, first);
    dialog->get_choice(item_second_results, second);
    dialog->get_choice(item_picture, picture);
    dialog->get_int(item_wipe_percent, request.view.wipe_percent);
    dialog->get_int(item_difference_factor, request.view.difference_factor);
    request.effected[0] = first == 1;
    request.effected[1] = second == 1;
    if (picture == 1) request.view.picture = comparison_picture::wipe;
    if (picture == 2) request.view.picture = comparison_picture::difference;
    request.view.wipe_percent = clamp_wipe_percent(request.view.wipe_percent);
    request.view.difference_factor = clamp_difference_factor(request.view.difference_factor);
    if (animation) {
        request.frames = read_preview_frame_items(dialog.get(), item_first_frame_item, total_frames, request.slide);
        dialog->get_bool(item_movie, request.movie);
    }
    return request;
}

std::string sizes_differ(const int sections[2], const kept_pixels sides[2], bool ja) {
    return format_text(tr(ja, "Section %d is %d x %d, section %d is %d x %d: the sizes differ",
                          "セクション %d は %d x %d、セクション %d は %d x %d です。大きさが異なります。"),
                       sections[0], sides[0].width, sides[0].height, sections[1], sides[1].width, sides[1].height);
}

std::string difference_line(int frame, const pixel_difference& found, int pixels, bool ja) {
    return format_text(tr(ja, "frame %d: %d of %d pixels differ, largest difference %d",
                          "フレーム %d: %d / %d ピクセルが異なります。最大差 %d"),
                       frame, found.differing, pixels, found.largest);
}

std::string side_by_side_refused(int width, int height, bool ja) {
    return format_text(tr(ja, "Side by side needs an image window of %d x %d: the comparison is not shown",
                          "左右に並べる表示には %d x %d のイメージウィンドウが必要です。比較を表示しません。"),
                       width, height);
}

// The picture's name in its movie's name.
const char* picture_name(comparison_picture picture) {
    switch (picture) {
    case comparison_picture::wipe: return "Wipe";
    case comparison_picture::difference: return "Difference";
    case comparison_picture::side_by_side: break;
    }
    return "SideBySide";
}

// The rendering size as the run found it, put back when the run ends, however it ends.
class rendering_size_restorer {
public:
    explicit rendering_size_restorer(rendering_interface* rendering) : rendering_(rendering) {
        rendering_->get_image_size(width_, height_);
    }
    ~rendering_size_restorer() {
        try {
            platform::host_call([this] {
                int width = 0, height = 0;
                rendering_->get_image_size(width, height);
                if (width != width_ || height != height_) rendering_->set_image_size(width_, height_);
            });
        } catch (const host_error&) {
            // the host keeps what it has; the run is over either way
        }
    }
    rendering_size_restorer(const rendering_size_restorer&) = delete;
    rendering_size_restorer& operator=(const rendering_size_restorer&) = delete;

private:
    rendering_interface* rendering_;
    int width_ = 0;
    int height_ = 0;
};

std::string replace_movie_question(const std::string& path, bool ja) {
    return format_text(tr(ja, "The comparison movie %s exists. Replace it?", "比較ムービー %s はすでにあります。置き換えますか？"),
                       path.c_str());
}

// Which side of the picture is which: the pictures carry no label of their own.
std::string sides_text(const int sections[2], const comparison_request& request, bool ja) {
    const char* kind[2];
    for (int side = 0; side < 2; ++side)
        kind[side] = request.effected[side] ? tr(ja, "effected results", "エフェクタ結果") : tr(ja, "kept results", "退避結果");
    switch (request.view.picture) {
    case comparison_picture::wipe:
        return format_text(tr(ja, "; left of the line at %d%%: section %d %s, right: section %d %s",
                              "。%d%% の線の左: セクション %d の%s、右: セクション %d の%s"),
                           request.view.wipe_percent, sections[0], kind[0], sections[1], kind[1]);
    case comparison_picture::difference:
        return format_text(tr(ja, "; the difference of section %d %s and section %d %s",
                              "。セクション %d の%sとセクション %d の%sの差"),
                           sections[0], kind[0], sections[1], kind[1]);
    case comparison_picture::side_by_side: break;
    }
    return format_text(tr(ja, "; left: section %d %s, right: section %d %s", "。左: セクション %d の%s、右: セクション %d の%s"),
                       sections[0], kind[0], sections[1], kind[1]);
}

// The figures of the whole run, which side is which, and the movie when it was made.
std::string summary_line(const comparison_totals& totals, const std::string& sides, const char* movie, bool ja) {
    std::string line = format_text(
        tr(ja, "Frames compared: %d, %.1f%% of the pixels differ, the most in frame %d (%d pixels), largest difference %d",
           "比較したフレーム: %d、%.1f%% のピクセルが異なります。最も多いのはフレーム %d (%d ピクセル)、最大差 %d"),
        totals.frames, totals.differing_percent(), totals.most_frame, totals.most_differing, totals.largest);
    line += sides;
    if (movie) line += format_text(tr(ja, "; movie: %s", "。ムービー: %s"), movie);
    return line;
}

// One comparison: its two sides, what to show, and the walk over the frames.
struct comparison {
    host_interface* host = nullptr;
    scene_interface* scene = nullptr;
    rendering_interface* rendering = nullptr;
    int sections[2] = {};
    bool ja = false;
    bool animation = false;
    int total_frames = 0;
    int frame_rate = 30;
    comparison_request request;
    char patterns[2][path_size] = {};
    std::string movie_path;
    std::optional<pending_movie> movie;
    bool movie_made = false;
    comparison_totals totals;
    bool stopped = false; // before the last chosen frame: a reset, a step answered no, sizes that differ
    bool failed = false;  // a frame missing or damaged, a picture not shown, a movie not made

    // Both sides of a frame, read; false when the walk ends here: a side missing or damaged (it was
    // reported), or sizes that differ.
    bool read_sides(int frame, kept_pixels sides[2]) {
        for (int side = 0; side < 2; ++side) {
            if (!read_kept_pixels(host, patterns[side], frame, animation, sides[side])) {
                failed = true;
                return false;
            }
        }
        if (sides[0].width == sides[1].width && sides[0].height == sides[1].height) return true;
        scene->show_message_box(sizes_differ(sections, sides, ja).c_str(), false);
        stopped = true;
        return false;
    }

    // The image window at the picture's size: a window of another size, holding a frame or not, is
    // resized only when the user agrees, for the run (the size comes back when it ends). Side by
    // side is refused without it.
    bool window_resized(const comparison_image& picture) {
        int window_width = 0, window_height = 0;
        rendering->get_image_size(window_width, window_height);
        if (window_width == picture.width && window_height == picture.height) return true;
        const std::string question = size_question(window_width, window_height, picture.width, picture.height);
        scene->message(question.c_str());
        if (scene->show_message_box(question.c_str(), true)) {
            rendering->set_image_size(picture.width, picture.height);
            int set_width = 0, set_height = 0;
            rendering->get_image_size(set_width, set_height);
            if (set_width == picture.width && set_height == picture.height) return true;
            scene->message(format_text("error size miss-match: the image size is (%d,%d) after it was set to (%d,%d)",
                                       set_width, set_height, picture.width, picture.height)
                               .c_str());
            return false;
        }
        if (request.view.picture == comparison_picture::side_by_side)
            scene->show_message_box(side_by_side_refused(picture.width, picture.height, ja).c_str(), false);
        return false;
    }

    // The picture in the image window, at its size; a window without a frame gets one rendered.
    bool show(const comparison_image& picture) {
        if (!window_resized(picture)) return false;
        int real_color = 0, used_width = 0, used_height = 0;
        if (!prepare_image_window(scene, rendering, picture.width, picture.height, real_color, size_mismatch_policy::ask,
                                  used_width, used_height))
            return false;
        ref_ptr<image_interface> image(rendering->get_image_interface());
        if (!image || !image_has_size(scene, image.get(), picture.width, picture.height)) return false;
        image->set_pixel_block(pixel_rect{0, 0, picture.width, picture.height}, picture.pixels.data());
        rendering->update_image_window();
        return true;
    }

    // The shown picture as the movie's next frame; the movie is begun at its first frame, when the
    // image window has the movie's size.
    bool add_to_movie() {
        if (!request.movie) return true;
        if (!movie) movie.emplace(rendering, movie_path.c_str(), false, frame_rate);
        if (!movie->is_open()) {
            scene->show_message_box(movie_not_made_text(movie_path.c_str(), ja).c_str(), false);
            return false;
        }
        rendering->add_movie_frame();
        return true;
    }

    // One frame compared; false when the walk ends after it.
    bool compare(int frame) {
        kept_pixels sides[2];
        if (!read_sides(frame, sides)) return false;
        const int width = sides[0].width, height = sides[0].height;
        const comparison_image picture =
            compose_comparison(sides[0].pixels.data(), sides[1].pixels.data(), width, height, request.view);
        if (!show(picture) || !add_to_movie()) {
            failed = true;
            return false;
        }
        const pixel_difference found =
            measure_difference(sides[0].pixels.data(), sides[1].pixels.data(), sides[0].pixels.size());
        scene->message(difference_line(frame, found, width * height, ja).c_str());
        totals.add(frame, found, static_cast<long long>(width) * height);
        if (!preview_goes_on(host, scene, request.frames, request.slide, frame)) {
            stopped = !request.frames.single();
            return false;
        }
        return true;
    }

    void walk() {
        const auto step = [&](int) {
            if (command_lock::running()) return true;
            stopped = true;
            return false;
        };
        for_each_chosen_frame(request.frames, animation ? total_frames : 1, step,
                              [&](int frame) { return compare(frame); });
    }

    // An earlier movie is replaced only when the user agrees; otherwise the frames are only shown.
    void ask_replace_movie() {
        if (request.movie && platform::file_exists(movie_path.c_str()))
            request.movie = scene->show_message_box(replace_movie_question(movie_path, ja).c_str(), true);
    }

    // The new movie replaces the earlier one only when every chosen frame was walked over.
    void finish_movie() {
        if (!movie || !movie->is_open()) return;
        const bool complete = !stopped && !failed && command_lock::running();
        if (end_pending_movie(scene, *movie, complete, ja))
            movie_made = complete;
        else
            failed = true;
    }

    void write_summary() {
        if (totals.frames > 0)
            scene->message(
                summary_line(totals, sides_text(sections, request, ja), movie_made ? movie_path.c_str() : nullptr, ja).c_str());
    }
};

} // namespace

std::string comparison_movie_path(const char* folder, int section, int other, comparison_picture picture) {
    return std::string(folder ? folder : "") +
           format_text("QUENBRIXEL_Cmp%d_%d_%s.mov", section, other, picture_name(picture));
}

int compare_sections(host_interface* host, int section, int other) {
    if (other < 0 || other >= section_count) return -1;
    ref_ptr<scene_interface> scene = command_scene(host, section);
    if (!scene || !scene->is_scene_available()) return -1;
    const bool ja = scene->is_japanese_mode();
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) {
        scene->message("can not get rendering interface.");
        return -1;
    }
    const section_settings_record records[2] = {section_record(scene.get(), section), section_record(scene.get(), other)};
    comparison run{};
    run.host = host;
    run.scene = scene.get();
    run.rendering = rendering.get();
    run.sections[0] = section;
    run.sections[1] = other;
    run.ja = ja;
    run.animation = records[0].settings.mode == 1;
    run.total_frames = records[0].settings.total_frames;
    run.frame_rate = records[0].settings.frame_rate;

    std::optional<comparison_request> request =
        ask_comparison(scene.get(), run.sections, run.animation, run.total_frames, ja);
    if (!request) return -1;
    run.request = *request;
    for (int side = 0; side < 2; ++side) {
        const int s = run.sections[side];
        join_pattern(run.patterns[side], section_folder(records[side]).c_str(),
                     run.request.effected[side] ? effected_name_pattern[s] : kept_name_pattern[s]);
    }
    run.movie_path = comparison_movie_path(section_folder(records[0]).c_str(), section, other, run.request.view.picture);
    run.ask_replace_movie();

    command_lock lock;
    if (!lock) return -1;
    const rendering_size_restorer size_back(rendering.get());
    try {
        // A host error raised below comes back here on every target; the lock and a begun movie
        // are outside and let go on the way out.
        platform::host_call([&] { run.walk(); });
    } catch (...) {
        platform::report_aborted(scene.get(), aborted_text(ja));
        run.failed = true;
    }
    run.finish_movie();
    run.write_summary();
    return run.failed ? -1 : 0;
}

} // namespace tolvex
