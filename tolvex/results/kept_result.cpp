#include "results/kept_result.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/host_boundary.h"
#include "platform/platform.h"
#include "results/camera.h"
#include "results/result_steps.h"
#include "results/staged_result.h"
#include "settings/naming.h"

namespace tolvex {

namespace {

// Texts of the writer's and the loader's boxes.
const char* not_rendered_for_keeping() {
    return tr(japanese_texts(), "The rendering of this scene is not done yet.",
              "このシーンはレンダリングされていません。退避には、1度はレンダリングされている必要があります。");
}
const char* no_z_for_keeping() {
    return tr(japanese_texts(), "The rendering of this scene is not done with z value yet.",
              "このシーンはz値を保持してレンダリングされていません。退避には、1度はz値を保持してレンダリングされている必要があります。");
}
const char* not_rendered_for_loading() {
    return tr(japanese_texts(), "The rendering of this scene is not done yet.",
              "このシーンはレンダリングされていません。1度はレンダリングされている必要があります。");
}
std::string frame_not_rendered(int frame) {
    return format_text(tr(japanese_texts(), "The rendering of this scene is not done yet.",
                          "%04d フレーム目はレンダリングされていません。1度はレンダリングされている必要があります。"),
                       frame);
}
} // namespace

std::string size_question(int current_width, int current_height, int width, int height) {
    return format_text(tr(japanese_texts(), "Image size is miss-match now(%dx%d) saved(%dx%d). May I continue to display?",
                          "イメージサイズが異なります　現在(%dx%d)　保存(%dx%d)。強制的に表示しますか？"),
                       current_width, current_height, width, height);
}

namespace {

const char* bitmap_error_text() { return tr(japanese_texts(), "color information saving error", "カラー情報保存 error"); }
const char* real_color_question() {
    return tr(japanese_texts(), "Saved data has real color.\nBut this scene is not rendered with real color yet.\nDo you want to "
              "continue loading without real color?",
              "待避されているデータにはリアルカラーが含まれますが、\nこのシーンはリアルカラー指定でレンダリングされていませ"
              "ん。\nリアルカラー情報を無視し表示しますか？");
}

// A header file read through a bound: nothing reads more than max_header_bytes of it, and a line
// longer than max_header_line ends the reading as the end of the file would.
constexpr long max_header_bytes = 32L << 20;
constexpr long max_header_line = 16L << 20;
struct bounded_input {
    FILE* file;
    long left = max_header_bytes;
    int get() {
        if (left <= 0) return EOF;
        --left;
        return std::getc(file);
    }
};

// One line of a text file into buf (at most size - 1 bytes kept, the rest of the line skipped),
// without its line feed and a carriage return before it. false at the end of the file; whole
// (when given) tells whether a line feed ended the line.
bool read_line(bounded_input& in, char* buf, int size, bool* whole = nullptr) {
    int used = 0;
    int c = in.get();
    if (whole) *whole = false;
    if (c == EOF) {
        buf[0] = '\0';
        return false;
    }
    long length = 0;
    while (c != EOF && c != '\n') {
        if (++length > max_header_line) {
            in.left = 0;
            break;
        }
        if (used + 1 < size) buf[used++] = static_cast<char>(c);
        c = in.get();
    }
    if (whole) *whole = c == '\n';
    if (used > 0 && buf[used - 1] == '\r') --used;
    buf[used] = '\0';
    return true;
}

// The integer at the start of a line (blanks before it allowed); 0 when there is none or it does
// not fit an int.
int line_number(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(line, &end, 10);
    if (end == line || errno == ERANGE) return 0;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(value);
}

// The next whitespace-separated number of the file; false when there is none. after gets the
// character read after it (EOF at the end).
bool read_float(bounded_input& in, float& value, int& after) {
    int c = in.get();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') c = in.get();
    if (c == EOF) return false;
    char token[64];
    int used = 0;
    bool too_long = false;
    while (c != EOF && !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')) {
        if (used + 1 < static_cast<int>(sizeof token))
            token[used++] = static_cast<char>(c);
        else
            too_long = true;
        c = in.get();
    }
    token[used] = '\0';
    after = c;
    if (too_long) return false;
    char* end = nullptr;
    float parsed = std::strtof(token, &end);
    if (end == token || *end != '\0') return false;
    value = parsed;
    return true;
}

// The binaries move between the image window and the files in bands of whole rows, at most the
// platform's band of the widest element at a time (one row when a row is wider): no whole-frame
// copy is held in memory.
int band_rows(int width) {
    const size_t row_bytes = static_cast<size_t>(width) * sizeof(real_color_value);
    return static_cast<int>(std::max<size_t>(1, platform::pixel_band_bytes / row_bytes));
}

// Writes the host's block of one kind for the whole image; false when the file cannot be made or
// written whole. take(rect, band) fills a band from the image. With behind, its writing out to
// the disk is started at once and waited for when the result is put in place (the file staged to
// be flushed at commit), so that the disk writes the frame's files side by side; without, it is
// flushed as it is closed.
template <class T, class Take>
bool write_blocks(const std::string& path, int width, int height, bool behind, Take take) {
    platform::file_handle file(path.c_str(), "wbx");
    if (!file) return false;
    const int rows = band_rows(width);
    std::vector<T> band(static_cast<size_t>(rows) * static_cast<size_t>(width));
    bool ok = true;
    for (int top = 0; top < height && ok; top += rows) {
        const int bottom = std::min(height, top + rows);
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(bottom - top);
        take(pixel_rect{0, top, width, bottom}, band.data());
        ok = platform::write_file(file.get(), band.data(), sizeof(T) * count);
    }
    if (ok && behind) platform::start_writeback(file.get());
    return file.close(!behind) && ok;
}

// Puts a file's elements into the image, band by band; a file that became shorter after its size
// was checked leaves the missing elements zero, and nothing is read past the image. put(rect, band) sets a band of the image.
// A stale handle (the file replaced from another machine): the file is opened again by name once,
// as reopen opens it, and read anew from its first band.
template <class T, class Put, class Reopen>
void read_blocks(platform::file_handle& file, int width, int height, Put put, Reopen reopen) {
    const int rows = band_rows(width);
    std::vector<T> band(static_cast<size_t>(rows) * static_cast<size_t>(width));
    bool reopened = false;
    for (int top = 0; top < height; top += rows) {
        const int bottom = std::min(height, top + rows);
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(bottom - top);
        const size_t got = platform::read_elements(file.get(), band.data(), sizeof(T), count);
        if (got < count && !reopened && platform::read_went_stale()) {
            reopened = true;
            file = reopen();
            top = -rows;
            continue;
        }
        std::fill(band.begin() + static_cast<std::ptrdiff_t>(got), band.begin() + static_cast<std::ptrdiff_t>(count), T{});
        put(pixel_rect{0, top, width, bottom}, band.data());
    }
}
// The two ways a reader opens a binary: through open_file, or as a regular file not reached
// through a link.
auto opener(const std::string& path) {
    return [path] { return platform::file_handle(path.c_str(), "rb"); };
}
auto regular_opener(const std::string& path) {
    return [path] { return platform::file_handle::adopt(platform::open_regular_file(path.c_str(), "rb")); };
}

// Marks the host's rendering of a fitting image for as long as it runs.
class fitting_render_scope {
public:
    fitting_render_scope() : previous_(fitting_render_running) { fitting_render_running = true; }
    ~fitting_render_scope() { fitting_render_running = previous_; }
    fitting_render_scope(const fitting_render_scope&) = delete;
    fitting_render_scope& operator=(const fitting_render_scope&) = delete;

private:
    bool previous_;
};

// Has the host render an image that can take the stored values (depths kept, real colour as the
// result has it); false (after a message and a box) when no image came of it.
bool render_fitting_image(scene_interface* scene, rendering_interface* rendering, int real_color) {
    rendering->set_keep_z(true);
    rendering->set_real_color(real_color == 1);
    {
        fitting_render_scope scope;
        rendering->start_rendering();
        while (!rendering->rendering_step()) {
        }
        rendering->finish_rendering();
    }
    ref_ptr<image_interface> rendered(rendering->get_image_interface());
    if (!rendered) {
        scene->message("error no image interface");
        scene->show_message_box(not_rendered_for_loading(), false);
        return false;
    }
    return true;
}

// Puts a result's binaries into the image; false, the image untouched, when one does not open.
// Every file must open before the image is touched; their sizes were checked before.
bool put_binaries(image_interface* image, const companion_paths& files, bool real_color, int width, int height) {
    platform::file_handle z_file = platform::file_handle::adopt(platform::open_regular_file(files.z_file.c_str(), "rb"));
    platform::file_handle image_file = platform::file_handle::adopt(platform::open_regular_file(files.image_file.c_str(), "rb"));
    platform::file_handle real_color_file;
    if (real_color) real_color_file = platform::file_handle::adopt(platform::open_regular_file(files.real_color_file.c_str(), "rb"));
    if (!z_file || !image_file || (real_color && !real_color_file)) return false;

    read_blocks<z_value>(
        z_file, width, height, [&](const pixel_rect& rect, const z_value* band) { image->set_z_block(rect, band); },
        opener(files.z_file));
    read_blocks<pixel_rgba>(
        image_file, width, height,
        [&](const pixel_rect& rect, const pixel_rgba* band) { image->set_pixel_block(rect, band); },
        opener(files.image_file));
    if (real_color)
        read_blocks<real_color_value>(
            real_color_file, width, height,
            [&](const pixel_rect& rect, const real_color_value* band) { image->set_real_color_block(rect, band); },
            opener(files.real_color_file));
    return true;
}

// The rest of the camera's last line (after: the character read after its last number), then the
// lines after it: whether every line ends with a line feed, and what the identity lines say.
void read_after_camera(bounded_input& in, int after, result_header& header) {
    int c = after;
    while (c != EOF && c != '\n') c = in.get();
    if (c != '\n') return;
    constexpr int most_lines = 16;
    char line[header_text_size];
    for (int n = 0; n < most_lines; ++n) {
        bool ended = false;
        if (!read_line(in, line, static_cast<int>(sizeof line), &ended)) break;
        if (!ended) return;
        read_identity_line(line, header.identity);
    }
    header.lines_whole = true;
}

void replace_line_breaks(char* text) {
    for (; *text; ++text)
        if (*text == '\r' || *text == '\n') *text = ' ';
}

} // namespace

void fill_header(scene_interface* scene, int width, int height, int real_color, result_header& header) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (const std::tm* t = std::localtime(&now)) local = *t;
    std::snprintf(header.time_stamp, header_text_size, "%4d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    header_scene_name(scene, header.scene_name, header_text_size);
    header.width = width;
    header.height = height;
    header.real_color = real_color;
    identity_matrix(header.camera);
    scene->get_camera_matrix(header.camera);
    header.identity = result_identity{};
    header.identity.has_own = true;
    header.identity.own = new_identity();
}

std::string header_text(const result_header& header) {
    std::string text = format_text("%d\n%d\n%d\n", header.width, header.height, header.real_color);
    text += header.time_stamp;
    text += "\n";
    text += header.scene_name;
    text += "\n";
    const float* camera = header.camera;
    for (int row = 0; row < 4; ++row)
        text += format_text("%f\t%f\t%f\t%f\n", camera[row * 4], camera[row * 4 + 1], camera[row * 4 + 2],
                            camera[row * 4 + 3]);
    return text + identity_lines(header.identity);
}

namespace {

// The image's depths, pixels and (when it has them) real colours, staged beside the header;
// kept_written, or the code of the first that could not be written.
int write_image_binaries(image_interface* image, const companion_paths& files, staged_result& staged, int width,
                         int height, bool real_color) {
    constexpr bool behind = platform::writeback_behind;
    if (!write_blocks<z_value>(staged.stage(files.z_file, kept_z_failed, behind), width, height, behind,
                               [&](const pixel_rect& rect, z_value* band) { image->get_z_block(rect, band); }))
        return kept_z_failed;
    if (!write_blocks<pixel_rgba>(staged.stage(files.image_file, kept_image_failed, behind), width, height, behind,
                                  [&](const pixel_rect& rect, pixel_rgba* band) {
            const size_t count = static_cast<size_t>(rect.right - rect.left) * static_cast<size_t>(rect.bottom - rect.top);
            std::fill(band, band + count, pixel_rgba{0, 0, 0, 0});
            image->get_pixel_block(rect, band);
        }))
        return kept_image_failed;
    if (!real_color) {
        staged.drop(files.real_color_file);
        return kept_written;
    }
    if (!write_blocks<real_color_value>(staged.stage(files.real_color_file, kept_header_failed, behind), width,
                                        height, behind,
                                        [&](const pixel_rect& rect, real_color_value* band) {
                                            image->get_real_color_block(rect, band);
                                        }))
        return kept_header_failed;
    return kept_written;
}

// The header of a stored frame, read, and its binaries checked against it before anything else
// is read, each failure reported here. true when the frame is whole.
bool check_stored_frame(host_interface* host, const std::string& header, int frame, bool name_frame_in_message,
                        result_header& stored) {
    std::string damaged;
    const stored_state state = examine_stored_frame(header, stored, damaged);
    report_stored_frame(host, state, frame, name_frame_in_message, damaged);
    return state == stored_state::whole;
}

} // namespace

stored_state examine_stored_frame(const std::string& header, result_header& stored, std::string& damaged) {
    damaged.clear();
    identity_matrix(stored.camera);
    const bool readable = read_result_header(header.c_str(), stored);
    if (!readable || !valid_image_size(stored.width, stored.height)) return stored_state::not_rendered;
    damaged = damaged_binary(header, stored);
    return damaged.empty() ? stored_state::whole : stored_state::damaged;
}

void report_stored_frame(host_interface* host, stored_state state, int frame, bool name_frame_in_message,
                         const std::string& damaged) {
    if (state == stored_state::not_rendered) {
        if (name_frame_in_message)
            host->show_message_box(frame_not_rendered(frame).c_str(), false);
        else
            host->show_message_box(not_rendered_for_loading(), false);
    } else if (state == stored_state::damaged) {
        const std::string text = damaged_frame_text(frame, damaged, false);
        host->message(text.c_str());
        host->show_message_box(text.c_str(), false);
    }
}

int take_window_image(host_interface* host, bool show_boxes, window_image& taken) {
    auto refuse = [&](const char* line, const char* box) {
        host->message(line);
        if (show_boxes) host->show_message_box(box, false);
        return kept_nothing;
    };
    taken.scene.reset(host->get_scene_interface());
    if (!taken.scene) return refuse("error no rendering interface", not_rendered_for_keeping());
    ref_ptr<rendering_interface> rendering(taken.scene->get_rendering_interface());
    if (!rendering) return refuse("error no rendering interface", not_rendered_for_keeping());
    taken.image.reset(rendering->get_image_interface());
    if (!taken.image) return refuse("error no image interface", not_rendered_for_keeping());
    if (!taken.image->has_image()) return refuse("error no image", not_rendered_for_keeping());
    if (!taken.image->has_z_values()) return refuse("error no z value", no_z_for_keeping());

    taken.real_color = taken.image->has_real_color() ? 1 : 0;
    taken.image->get_size(taken.width, taken.height);
    if (!valid_image_size(taken.width, taken.height)) return refuse("error no image", not_rendered_for_keeping());

    try {
        taken.bitmap.reset(platform::host_call([&] { return taken.image->duplicate_image(32); }));
    } catch (const host_error&) {
        // reported with the bitmap
    }
    return kept_written;
}

namespace {
// Why the host could not write a file of about bytes bytes at path: the system's reason when a
// file of that size cannot be written there now, else the host's own text.
std::string host_write_reason(const std::string& path, long long bytes, const char* host_text) {
    const std::string reason = platform::write_refusal(path, bytes);
    return reason.empty() ? std::string(host_text) : reason;
}
constexpr long long camera_record_bytes = 4096; // more than a camera record of a host holds
} // namespace

int save_camera_record(host_interface* host, camera_interface* camera, const std::string& path,
                       const std::string& camera_file) {
    try {
        platform::host_call([&] { camera->save_camera(path.c_str()); });
        return kept_written;
    } catch (const host_error& e) {
        host->message("error camera record not saved");
        platform::note_file_failure(camera_file, host_write_reason(path, camera_record_bytes, e.what()));
        return kept_header_failed;
    }
}

bool save_color_bitmap(host_interface* host, const window_image& taken, const std::string& path,
                       const std::string& bitmap_file) {
    try {
        platform::host_call([&] { taken.bitmap->save_image(path.c_str()); });
        return true;
    } catch (const host_error& e) {
        // A 32-bit bitmap: its pixels and a header of 54 bytes.
        const long long bytes = static_cast<long long>(taken.width) * taken.height * 4 + 54;
        host->message(bitmap_error_text());
        host->message(cause_line(bitmap_file, host_write_reason(path, bytes, e.what())).c_str());
        return false;
    }
}

void report_no_bitmap(host_interface* host) { host->message(bitmap_error_text()); }

bool show_stored_result(host_interface* host, scene_interface* scene, const result_header& stored,
                        const std::function<bool(image_interface* image, bool real_color, int width, int height)>& put) {
    // The image window is made ready without the folder's lock: its questions wait for the user.
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    if (!rendering) {
        host->message("error no rendering interface");
        host->show_message_box(not_rendered_for_loading(), false);
        return false;
    }

    int real_color = stored.real_color;
    int width = 0, height = 0;
    if (!prepare_image_window(scene, rendering.get(), stored.width, stored.height, real_color,
                              size_mismatch_policy::ask, width, height))
        return false;

    ref_ptr<image_interface> image(rendering->get_image_interface());
    if (!image) {
        host->message("error no image interface");
        host->show_message_box(not_rendered_for_loading(), false);
        return false;
    }
    if (!image_has_size(scene, image.get(), width, height)) return false;
    if (!put(image.get(), real_color == 1, width, height)) return false;
    rendering->update_image_window();
    return true;
}

std::vector<expected_binary> expected_binaries(const std::string& header, const result_header& stored) {
    const companion_paths files = companion_names(header.c_str());
    const long long pixels = static_cast<long long>(stored.width) * stored.height;
    std::vector<expected_binary> binaries{{files.z_file, pixels * static_cast<long long>(sizeof(z_value))},
                                          {files.image_file, pixels * static_cast<long long>(sizeof(pixel_rgba))}};
    if (stored.real_color == 1)
        binaries.push_back({files.real_color_file, pixels * static_cast<long long>(sizeof(real_color_value))});
    return binaries;
}

std::string damaged_binary(const std::string& header, const result_header& stored) {
    for (const expected_binary& b : expected_binaries(header, stored))
        if (platform::regular_file_size(b.path.c_str()) != b.size) return b.path;
    return {};
}

bool valid_image_size(int width, int height) {
    return width > 0 && height > 0 && width <= max_image_side && height <= max_image_side;
}

void header_scene_name(scene_interface* scene, char* out, int size) {
    if (!out || size <= 0) return;
    char name[header_text_size] = {};
    try {
        char raw[1024] = {};
        platform::host_call([&] { scene->get_scene_name(raw, static_cast<int>(sizeof raw)); });
        raw[sizeof raw - 1] = '\0';
        if (scene->get_version() < 36000)
            platform::utf8_to_oem_text(raw, name, static_cast<int>(sizeof name));
        else
            copy_text(name, raw);
    } catch (const host_error&) {
        copy_text(name, tr(japanese_texts(), "untitled", "無題"));
    }
    // The name is one line of the header.
    replace_line_breaks(name);
    copy_text(out, static_cast<size_t>(size), name);
}

int write_kept_result(host_interface* host, const char* header_pattern, int frame, bool show_boxes,
                      result_header& written) {
    written = result_header{};
    const std::string header = header_path_from_pattern(header_pattern, frame);
    const companion_paths files = companion_names(header.c_str());

    window_image taken;
    if (take_window_image(host, show_boxes, taken) != kept_written) return kept_nothing;

    platform::clear_file_failure();
    staged_result staged(header);
    if (!staged.begin()) return kept_header_failed;

    fill_header(taken.scene.get(), taken.width, taken.height, taken.real_color, written);

    if (ref_ptr<camera_interface> camera{taken.scene->get_camera()}) {
        if (save_camera_record(host, camera.get(), staged.stage(files.camera_file, kept_header_failed, true),
                               files.camera_file) != kept_written)
            return kept_header_failed;
    } else {
        staged.drop(files.camera_file);
    }

    if (const int code = write_image_binaries(taken.image.get(), files, staged, taken.width, taken.height,
                                              taken.real_color == 1);
        code != kept_written)
        return code;

    // The bitmap is the host's copy, which nothing reads back: without it the frame is kept all
    // the same, and no older bitmap stays beside it.
    const bool bitmap_saved =
        taken.bitmap && save_color_bitmap(host, taken, staged.stage(files.bitmap_file, kept_header_failed, true),
                                          files.bitmap_file);
    if (!taken.bitmap) report_no_bitmap(host);
    if (!bitmap_saved) staged.drop(files.bitmap_file);
    return staged.commit(header_text(written), kept_header_failed);
}

std::string damaged_frame_text(int frame, const std::string& file, bool copying) {
    if (copying)
        return format_text(tr(japanese_texts(),
                              "Frame %04d is damaged: %s does not have the size its header gives. The frame is not copied.",
                              "%04d フレーム目の保存データが壊れています: %s の大きさがヘッダの示す大きさと違い"
                              "ます。このフレームはコピーされません。"),
                           frame, file.c_str());
    return format_text(tr(japanese_texts(),
                          "Frame %04d is damaged: %s does not have the size its header gives. The frame is not loaded.",
                          "%04d フレーム目の保存データが壊れています: %s の大きさがヘッダの示す大きさと違い"
                          "ます。このフレームは読み込まれません。"),
                       frame, file.c_str());
}

std::string saving_error_line(int written, bool is_effected) {
    return format_text(is_effected ? "effectored result saving error = %d" : "rendering result saving error = %d",
                       written);
}

std::string cause_line(const std::string& file, const std::string& reason) {
    return format_text(tr(japanese_texts(), "%s could not be written: %s", "%s を書き込めませんでした: %s"),
                       file.c_str(), reason.c_str());
}

std::string saving_cause_line() {
    const platform::file_failure& failure = platform::last_file_failure();
    if (failure.path.empty()) return {};
    return cause_line(failure.path, failure.reason);
}

bool read_result_header(const char* path, result_header& header) {
    header.width = 0;
    header.height = 0;
    header.real_color = 0;
    header.time_stamp[0] = '\0';
    header.scene_name[0] = '\0';
    header.identity = result_identity{};
    header.lines_whole = false;
    if (!path) return false;
    // Not through a link: a result's files are its own.
    platform::file_handle file = platform::file_handle::adopt(platform::open_regular_file(path, "r"));
    if (!file) return false;
    bounded_input in{file.get()};

    char line[header_text_size];
    int* numbers[3] = {&header.width, &header.height, &header.real_color};
    bool more = true;
    for (int* number : numbers) {
        if (more && (more = read_line(in, line, static_cast<int>(sizeof line)))) *number = line_number(line);
    }
    char* texts[2] = {header.time_stamp, header.scene_name};
    for (char* out : texts) {
        if (more && (more = read_line(in, line, static_cast<int>(sizeof line)))) copy_text(out, header_text_size, line);
    }
    if (more) {
        float read[16];
        int n = 0, after = EOF;
        while (n < 16 && read_float(in, read[n], after)) ++n;
        if (n == 16) {
            std::memcpy(header.camera, read, sizeof read);
            read_after_camera(in, after, header);
        }
    }
    return true;
}

bool image_has_size(service_interface* output, image_interface* image, int width, int height) {
    int image_width = 0, image_height = 0;
    image->get_size(image_width, image_height);
    if (image_width == width && image_height == height) return true;
    output->message(format_text("error size miss-match image(%d,%d) to be written(%d,%d)", image_width, image_height,
                                width, height)
                        .c_str());
    return false;
}

bool prepare_image_window(scene_interface* scene, rendering_interface* rendering, int width, int height,
                          int& real_color, size_mismatch_policy policy, int& used_width, int& used_height) {
    used_width = width;
    used_height = height;
    ref_ptr<image_interface> image(rendering->get_image_interface());
    int current_width = 0, current_height = 0;
    rendering->get_image_size(current_width, current_height);
    const bool same_size = current_width == width && current_height == height;

    const bool complete = image && image->has_image() && image->has_z_values() &&
                          (real_color != 1 || image->has_real_color());
    if (complete) {
        if (same_size) return true;
        scene->message(format_text("error size miss-match image(%d,%d) saved(%d,%d)", current_width, current_height,
                                   width, height)
                           .c_str());
        if (policy == size_mismatch_policy::refuse) return false;
        const std::string question = size_question(current_width, current_height, width, height);
        scene->message(question.c_str());
        if (!scene->show_message_box(question.c_str(), true)) return false;
        rendering->set_image_size(width, height);
        // A host may keep its size for a later rendering, or refuse it: the size is read back.
        int set_width = 0, set_height = 0;
        rendering->get_image_size(set_width, set_height);
        if (set_width != width || set_height != height) {
            scene->message(format_text("error size miss-match: the image size is (%d,%d) after it was set to (%d,%d)",
                                       set_width, set_height, width, height)
                               .c_str());
            return false;
        }
        rendering->update_image_window();
        return true;
    }
    if (!same_size) {
        scene->message("error size miss-match (old_image is NULL)");
        if (policy == size_mismatch_policy::ask)
            scene->show_message_box(size_question(current_width, current_height, width, height).c_str(), false);
        return false;
    }

    if (real_color == 1 && image && !image->has_real_color()) {
        if (!scene->show_message_box(real_color_question(), true)) return false;
        real_color = 0;
    }
    if (image && image->has_image() && image->has_z_values() && rendering->get_keep_z() &&
        (real_color != 1 || (image->has_real_color() && rendering->get_real_color())))
        return true;

    image.reset();
    return render_fitting_image(scene, rendering, real_color);
}

bool load_kept_result(host_interface* host, const char* header_pattern, int frame, bool name_frame_in_message) {
    ref_ptr<scene_interface> scene(host->get_scene_interface());
    if (!scene || !scene->is_scene_available()) return false;

    const std::string header = header_path_from_pattern(header_pattern, frame);
    const companion_paths files = companion_names(header.c_str());
    result_header stored;
    {
        result_read_lock reading(header);
        if (!check_stored_frame(host, header, frame, name_frame_in_message, stored)) return false;
    }
    return show_stored_result(host, scene.get(), stored, [&](image_interface* image, bool real_color, int width,
                                                             int height) {
        result_read_lock reading(header);
        // A frame replaced meanwhile is loaded only when it still fits the window as made ready.
        result_header now;
        if (!read_result_header(header.c_str(), now) || now.width != stored.width || now.height != stored.height ||
            now.real_color != stored.real_color || !damaged_binary(header, now).empty())
            return false;
        return put_binaries(image, files, real_color, width, height);
    });
}

bool read_kept_pixels(host_interface* host, const char* header_pattern, int frame, bool name_frame_in_message,
                      kept_pixels& out) {
    out = kept_pixels{};
    const std::string header = header_path_from_pattern(header_pattern, frame);
    result_read_lock reading(header);
    result_header stored;
    if (!check_stored_frame(host, header, frame, name_frame_in_message, stored)) return false;
    const companion_paths files = companion_names(header.c_str());
    platform::file_handle image_file = platform::file_handle::adopt(platform::open_regular_file(files.image_file.c_str(), "rb"));
    if (!image_file) return false;
    out.width = stored.width;
    out.height = stored.height;
    out.pixels.resize(static_cast<size_t>(stored.width) * static_cast<size_t>(stored.height));
    read_blocks<pixel_rgba>(
        image_file, stored.width, stored.height,
        [&](const pixel_rect& rect, const pixel_rgba* band) {
            const size_t at = static_cast<size_t>(rect.top) * static_cast<size_t>(stored.width);
            const size_t count = static_cast<size_t>(rect.bottom - rect.top) * static_cast<size_t>(stored.width);
            std::copy_n(band, count, out.pixels.begin() + static_cast<std::ptrdiff_t>(at));
        },
        regular_opener(files.image_file));
    return true;
}

} // namespace tolvex
