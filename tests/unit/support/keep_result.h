// The kept-result writer as the tests call it: with the help text the callers build from the
// header it wrote.
#pragma once
#include "results/kept_result.h"
#include "results/result_help.h"

namespace test_support {

inline int keep_result(host_interface* host, const char* header_pattern, char* help_text, int frame, bool show_boxes,
                       bool is_effected) {
    tolvex::result_header written;
    const int answer = tolvex::write_kept_result(host, header_pattern, frame, show_boxes, written);
    tolvex::result_help_text(help_text, written, is_effected);
    return answer;
}

} // namespace test_support
