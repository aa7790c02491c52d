// What a result's header records after its nine lines: the identity every keep gives its frame
// and, for an effected result, what the effector pass made it from. Earlier versions wrote the
// nine lines alone, and their reader stops after the camera's sixteen numbers, so the lines after
// them are an addition that both can live with:
//   TOLVEX identity <16 hex digits>
//   TOLVEX made-from <kept identity> chain <16 hex digits> settings <16 hex digits>
#pragma once
#include <string>

namespace tolvex {

// The chain that makes effected results: a digest of the effectors that the slots load, in slot
// order, and one of their settings as the scene stores them.
struct chain_identity {
    unsigned long long chain = 0;
    unsigned long long settings = 0;
};

struct result_identity {
    bool has_own = false;
    unsigned long long own = 0; // this result's identity
    // An effected result: the identity of the kept result it was made from (0 when that had
    // none) and the chain that made it.
    bool has_origin = false;
    unsigned long long kept = 0;
    chain_identity chain;
    bool unreadable = false; // a line of these that cannot be read, or one given twice
};

// A fresh identity, never 0.
unsigned long long new_identity();
// The header's lines after the nine, each ending with a line feed.
std::string identity_lines(const result_identity& identity);
// One line after the nine, without its line end, into identity; lines of other kinds are left
// alone (a later version may add some).
void read_identity_line(const char* line, result_identity& identity);

} // namespace tolvex
