// The result buttons' help texts: what a kept or effected result holds.
#pragma once
#include "results/kept_result.h"

namespace tolvex {

void build_result_help(const char* folder, const char* pattern, char* help_text, bool is_effected);
void result_help_text(char* help_text, int real_color, bool is_effected, const char* time_stamp,
                      const char* scene_name, int width, int height);
// The help text of a result write_kept_result has just written; nothing when it kept nothing.
void result_help_text(char* help_text, const result_header& written, bool is_effected);

} // namespace tolvex
