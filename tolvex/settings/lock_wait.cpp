/*
 * Turns the text of one environment variable into a notice time and a limit, the notice never
 * later than the limit. The variable is looked up again on each call.
 */
#include "settings/lock_wait.h"

#include <cstdlib>

namespace tolvex {

namespace {
constexpr unsigned default_limit = 300;
constexpr unsigned longest_limit = 86400;
constexpr unsigned notice_after = 30;

unsigned limit_from(const char* text) {
    if (!text || !text[0]) return default_limit;
    unsigned long long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return default_limit;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        // Tested after each digit, so value is at most 864009 here and cannot overflow, however
        // long the text.
        if (value > longest_limit) return default_limit;
    }
    return value == 0 ? default_limit : static_cast<unsigned>(value);
}
} // namespace

lock_wait_limits lock_wait_setting() {
    const unsigned limit = limit_from(std::getenv(lock_wait_variable));
    // A limit of 3 gives 1 rather than 0; 100 gives 25; 200 gives 50, cut to 30 below.
    const unsigned quarter = limit / 4 > 0 ? limit / 4 : 1;
    return lock_wait_limits{quarter < notice_after ? quarter : notice_after, limit};
}

} // namespace tolvex
