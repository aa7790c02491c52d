/*
 * Builds the paths of a result's files. A folder and a name pattern with the frame number put in
 * give the header path, and the companion and movie paths are made from that header by replacing
 * its ".txt" ending. Only the name part is expanded, and the functions that join a folder and a
 * pattern give an empty path when the result is too long, which callers must treat as no path. The
 * last function lets the user choose a movie file in a save dialog.
 */
#include "settings/naming.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "settings/work_paths.h"

namespace tolvex {

namespace {

// Appends name with its first "%[0][width]d" replaced by frame and "%%" by "%". Any other '%' is
// copied as it is; the name is never handed to printf.
void expand_name(std::string& out, const char* name, int frame) {
    bool expanded = false;
    for (const char* c = name; *c;) {
        if (*c != '%') {
            out += *c++;
            continue;
        }
        if (c[1] == '%') {
            out += '%';
            c += 2;
            continue;
        }
        // Only the first conversion takes the frame: "a%03d_%03d.txt" with frame 7 becomes
        // "a007_%03d.txt".
        if (!expanded) {
            const char* d = c + 1;
            bool zero = false;
            if (*d == '0') {
                zero = true;
                ++d;
            }
            // Digits are taken only while the width is below 100, so it cannot pass 999 or
            // overflow, and snprintf cuts the number to the 127 characters that fit the buffer.
            int width = 0;
            while (std::isdigit(static_cast<unsigned char>(*d)) && width < 100) width = width * 10 + (*d++ - '0');
            if (*d == 'd') {
                char number[128];
                std::snprintf(number, sizeof number, zero ? "%0*d" : "%*d", width, frame);
                out += number;
                expanded = true;
                c = d + 1;
                continue;
            }
        }
        // Reached by a '%' that starts no conversion. Only that one character is consumed, so the
        // digits looked at through d are copied by the next turns.
        out += *c++;
    }
}

// A path cut to fit would name another file (often in the parent folder, the frame number lost):
// a path that does not fit is no path at all, and opening it fails.
void refuse_too_long(std::string& path) {
    if (path.size() > path_size - 1) path.clear();
}

bool ends_with_txt(const char* path, size_t length) {
    // A name that is nothing but ".txt" does not count, so removing the ending never leaves an
    // empty stem.
    if (length <= 4) return false;
    const char* e = path + length - 4;
    return e[0] == '.' && std::tolower(static_cast<unsigned char>(e[1])) == 't' &&
           std::tolower(static_cast<unsigned char>(e[2])) == 'x' && std::tolower(static_cast<unsigned char>(e[3])) == 't';
}

} // namespace

std::string header_path(const char* folder, const char* pattern, int frame) {
    std::string path = folder ? folder : "";
    expand_name(path, pattern ? pattern : "", frame);
    refuse_too_long(path);
    return path;
}

std::string header_path_from_pattern(const char* full_pattern, int frame) {
    const char* p = full_pattern ? full_pattern : "";
    const char* sep = std::strrchr(p, platform::path_separator);
    const char* name = sep ? sep + 1 : p;
    // Keeps the separator; without one, name equals p, the folder part is empty and the whole text
    // is expanded.
    std::string path(p, static_cast<size_t>(name - p));
    expand_name(path, name, frame);
    refuse_too_long(path);
    return path;
}

// out must hold path_size bytes. It is emptied before the length test, so a refused join leaves an
// empty text and not the buffer's old content.
void join_pattern(char* out, const char* folder, const char* pattern) {
    const char* f = folder ? folder : "";
    const char* p = pattern ? pattern : "";
    out[0] = '\0';
    if (std::strlen(f) + std::strlen(p) > path_size - 1u) return; // see refuse_too_long
    copy_text(out, path_size, f);
    append_text(out, path_size, p);
}

// "r0001.txt" gives "r0001.z", "r0001.i", "r0001_c.bmp", "r0001.r" and "r0001.shdcmr". Another
// ending is kept: "a.dat" gives "a.dat.z".
companion_paths companion_names(const char* header) {
    char stem[256];
    copy_text(stem, header);
    size_t length = std::strlen(stem);
    if (ends_with_txt(stem, length)) stem[length - 4] = '\0';
    const std::string s = stem;
    companion_paths names;
    names.z_file = s + ".z";
    names.image_file = s + ".i";
    names.bitmap_file = s + "_c" + ".bmp";
    names.real_color_file = s + ".r";
    names.camera_file = s + ".shdcmr";
    return names;
}

std::string movie_path_for(const char* header) {
    const char* h = header ? header : "";
    size_t length = std::strlen(h);
    if (ends_with_txt(h, length)) length -= 4;
    return std::string(h, length) + ".mov";
}

std::string kept_movie_path(const char* folder, int section) {
    // The section indexes kept_name_pattern, so it is checked first.
    if (section < 0 || section >= section_count) return std::string();
    const std::string header = header_path(folder, kept_name_pattern[section], 0);
    // An empty header is passed on as it is; movie_path_for would turn it into the bare name
    // ".mov".
    return header.empty() ? header : movie_path_for(header.c_str());
}

std::string section_movie_file(const section_settings_record& record, int section) {
    // The flag alone is not enough: with an empty movie_file the kept name is used.
    if (record.specify_movie_file && record.movie_file[0]) return record.movie_file;
    return kept_movie_path(section_folder(record).c_str(), section);
}

// path is both input and output and must hold path_size bytes. A null path is ignored; when no
// file is chosen, path keeps its text, including the default name put in for an empty one.
void choose_movie_file(char* path) {
    if (!path) return;
    if (!path[0]) {
        copy_text(path, path_size, base_work_folder);
        append_text(path, path_size, "untitled");
    }
    char folder[path_size] = {};
    char file_name[path_size] = {};
    const char* sep = platform::last_separator(path);
    if (sep) {
        // The size counts the separator and the terminator: with the last separator at index 4, 6
        // bytes take 5 characters and the zero.
        copy_text(folder, static_cast<size_t>(sep - path + 2 > path_size ? path_size : sep - path + 2), path);
        copy_text(file_name, sep + 1);
    } else {
        copy_text(file_name, path);
    }
    // Pairs of description and pattern, each ended by a zero; the literal's own terminator adds
    // the second zero that closes the list.
    static const char filter[] = "AVI file(*.avi)\0*.avi\0MOV file(*.mov)\0*.mov\0all(*.*)\0*.*\0";
    void* owner = host_app ? host_app->get_window_handle() : nullptr;
    if (platform::choose_save_file(owner, filter, "保存先および保存するムービーファイル名を指定・入力してください", folder,
                                   file_name)) {
        copy_text(path, path_size, folder);
        append_text(path, path_size, file_name);
    }
}

} // namespace tolvex
