// Result file names: header paths, companion files and movie names.
#pragma once
#include <string>

#include "core/state.h"

namespace tolvex {

// folder followed by the pattern with frame put into its one conversion; a '%' in the folder is
// copied as it is. The pattern's conversion is "%04d". A result longer than 259 characters is
// empty: cut, it would name another file.
std::string header_path(const char* folder, const char* pattern, int frame);
// A full pattern (folder + name pattern) with the frame put in; only the conversion of the name
// part (after the last separator) is expanded.
std::string header_path_from_pattern(const char* full_pattern, int frame);
// folder + name pattern into a 260-byte buffer ("%s%s" without interpreting either); empty when
// the two do not fit.
void join_pattern(char* out, const char* folder, const char* pattern);

struct companion_paths {
    std::string z_file, image_file, bitmap_file, real_color_file, camera_file;
};
companion_paths companion_names(const char* header);
// The header path without a final ".txt" (any case) followed by ".mov".
std::string movie_path_for(const char* header);
// The movie named after section s's kept frame 0 in folder (movie_path_for of its header path);
// empty when that header path does not fit.
std::string kept_movie_path(const char* folder, int section);
// The movie file of section s, for its movie button and every movie it writes: the record's
// movie_file when the record names one, otherwise kept_movie_path in the section's folder.
std::string section_movie_file(const section_settings_record& record, int section);

void choose_movie_file(char* path);

} // namespace tolvex
