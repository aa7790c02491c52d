// How long a keep or a load waits for a work folder's lock that another process or machine holds
// (a machine that died holding it on a network file system may hold it for a lease, or for ever).
// The setting is the environment variable TOLVEX_LOCK_WAIT: the limit in whole seconds (1 to
// 86400), 300 when it is unset or not such a number. The waiting line comes after 30 s, or after a
// quarter of a shorter limit.
#pragma once

namespace tolvex {

inline constexpr char lock_wait_variable[] = "TOLVEX_LOCK_WAIT";

struct lock_wait_limits {
    unsigned notice_seconds; // when the wait is said
    unsigned limit_seconds;  // when it is given up
};

lock_wait_limits lock_wait_setting();

} // namespace tolvex
