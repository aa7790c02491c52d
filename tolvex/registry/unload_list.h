// Reading the unload list file: white-space separated library file names, "#" words start a
// comment that runs to the end of the line.
#pragma once
#include <cstdio>
#include <string>

#include "registry/pb_obj.h"

namespace tolvex {

// Adds every word of the file that is not part of a comment to unload_list (data 0), each cut to
// the 299 characters an entry holds. Answers whether the file's last line is ended (an empty
// file counts as ended). At most max_unload_list_bytes are read; the bytes read go to text when
// it is given.
inline constexpr long max_unload_list_bytes = 4L << 20;
bool read_unload_words(FILE* file, pb_Obj& unload_list, std::string* text = nullptr);

} // namespace tolvex
