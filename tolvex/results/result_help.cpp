#include "results/result_help.h"

#include <string>

#include "platform/platform.h"
#include "settings/naming.h"

namespace tolvex {

void result_help_text(char* help_text, int real_color, bool is_effected, const char* time_stamp,
                      const char* scene_name, int width, int height) {
    if (!help_text) return;
    const char* kind = is_effected ? tr(japanese_texts(), "Display effectored", "エフェクタ結果")
                                   : tr(japanese_texts(), "Reload rendering", "退避されていたレンダリング結果");
    const char* stamp = time_stamp ? time_stamp : "";
    const char* name = scene_name ? scene_name : "";
    const bool real = real_color == 1;
    const std::string text = format_text(
        tr(japanese_texts(),
           real ? "%s result(RGB and Z value) to image window\n  %s\n  %s\n  image size : %d x %d\nwith real color"
                : "%s result(RGB and Z value) to image window\n  %s\n  %s\n  image size : %d x %d",
           real ? "%s\n  %s\n  %s\n  イメージサイズ : %d x %d\nwith real color\nをレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。"
                : "%s\n  %s\n  %s\n  イメージサイズ : %d x %d\nをレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。"),
        kind, stamp, name, width, height);
    // Every help buffer is a 260-byte text.
    copy_text(help_text, path_size, text.c_str());
}

void result_help_text(char* help_text, const result_header& written, bool is_effected) {
    if (written.width == 0) return;
    result_help_text(help_text, written.real_color, is_effected, written.time_stamp, written.scene_name, written.width,
                     written.height);
}

void build_result_help(const char* folder, const char* pattern, char* help_text, bool is_effected) {
    if (!help_text) return;
    copy_text(help_text, path_size,
              is_effected ? tr(japanese_texts(), "Display effected result on rendering image", "エフェクタ結果をレンダリングイメージに表示します。")
                          : tr(japanese_texts(), "Reload redering result(RGB and Z value) to image window",
                               "退避していたレンダリング結果をレンダリングイメージに復帰します。\nRGB値とz値が復帰されます。"));
    const std::string header = header_path(folder, pattern, 0);
    result_header stored;
    if (!read_result_header(header.c_str(), stored))
        return;
    const companion_paths files = companion_names(header.c_str());
    if (!platform::file_exists(files.z_file.c_str()) || !platform::file_exists(files.image_file.c_str())) return;
    if (stored.real_color == 1 && !platform::file_exists(files.real_color_file.c_str())) return;
    result_help_text(help_text, stored.real_color, is_effected, stored.time_stamp, stored.scene_name, stored.width,
                     stored.height);
}

} // namespace tolvex
