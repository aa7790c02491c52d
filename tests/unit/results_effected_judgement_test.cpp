// Whether an effected result stands for its kept result as the chain would make it now: one row
// per way a stale or a current effected frame comes about, with the header lines, the local time
// stamps and the file times each way leaves.
#include <fstream>

#include "results/frame_state.h"
#include "unit/support/results_fakes.h"

namespace {

using namespace tolvex;
using results_fakes::fixture;
namespace fs = std::filesystem;

// The nine lines of a 2 x 3 frame without real colour, written at stamp.
std::string nine_lines(const char* stamp) {
    std::string text = std::string("2\n3\n0\n") + stamp + "\ncastle\n";
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            text += std::string(column == row ? "1.000000" : "0.000000") + (column == 3 ? "\n" : "\t");
    return text;
}

// text without its last bytes.
std::string cut_short(const std::string& text, size_t bytes) { return text.substr(0, text.size() - bytes); }

const char* const kept_a = "TOLVEX identity 00000000000000a1\n";
const char* const kept_b = "TOLVEX identity 00000000000000b2\n";
const char* const copied_c = "TOLVEX identity 00000000000000c3\n";
// Made from kept_a by the chain and settings of now, or by others.
const char* const from_a = "TOLVEX identity 00000000000000e1\n"
                           "TOLVEX made-from 00000000000000a1 chain 0000000000000c01 settings 0000000000005e01\n";
const char* const from_a_other_chain = "TOLVEX identity 00000000000000e2\n"
                                       "TOLVEX made-from 00000000000000a1 chain 0000000000000c02 settings 0000000000005e01\n";
const char* const from_a_other_settings = "TOLVEX identity 00000000000000e3\n"
                                          "TOLVEX made-from 00000000000000a1 chain 0000000000000c01 settings 0000000000005e02\n";
const chain_identity chain_now{0xc01, 0x5e01};

class EffectedJudgement : public fixture {
protected:
    // A result of 2 x 3 pixels: its header's text, the image file's size, the header file's time
    // in seconds after a fixed moment.
    void write(const std::string& name, const std::string& header, int seconds, int image_bytes = 4 * 6) {
        std::ofstream(path(name + ".txt"), std::ios::binary) << header;
        std::ofstream(path(name + ".z"), std::ios::binary) << std::string(4 * 6, 'z');
        std::ofstream(path(name + ".i"), std::ios::binary) << std::string(static_cast<size_t>(image_bytes), 'i');
        fs::last_write_time(path(name + ".txt"), moment + std::chrono::seconds(seconds));
    }
    const fs::file_time_type moment = fs::file_time_type::clock::now() - std::chrono::hours(24);
};

TEST_F(EffectedJudgement, stale_and_current_effected_frames) {
    struct row {
        const char* name;
        std::string kept;     // its header
        int kept_seconds;     // its header file's time
        std::string effected; // its header
        int effected_seconds;
        effected_state state;
    };
    const row rows[] = {
        // The pass ran on a node whose clock is a minute behind the one that rendered.
        {"the same frame", nine_lines("2024/05/01 12:01:05") + kept_a, 0, nine_lines("2024/05/01 12:00:09") + from_a, 4,
         effected_state::up_to_date},
        // Kept, effected and kept again within one second, on a file system whose file times
        // are as coarse.
        {"re-kept in the same second", nine_lines("2024/05/01 12:00:05") + kept_b, 0,
         nine_lines("2024/05/01 12:00:05") + from_a, 0, effected_state::other_kept_frame},
        // "Copy from section N" brings the source's kept frame and its stamp; the target's old
        // effected frame stays.
        {"copied", nine_lines("2024/05/01 11:00:00") + copied_c, 600, nine_lines("2024/05/01 11:30:00") + from_a, 0,
         effected_state::other_kept_frame},
        // Effected under TZ=UTC, rendered again an hour later under TZ=America/New_York.
        {"a zone shift", nine_lines("2024/05/01 13:00:00") + kept_b, 3600, nine_lines("2024/05/01 16:00:00") + from_a, 0,
         effected_state::other_kept_frame},
        // The pass read kept frame a; another host put b in its place; the pass stored its result.
        {"replaced while a pass ran", nine_lines("2024/05/01 12:00:03") + kept_b, 0,
         nine_lines("2024/05/01 12:00:04") + from_a, 1, effected_state::other_kept_frame},
        {"chain changed", nine_lines("2024/05/01 12:00:00") + kept_a, 0,
         nine_lines("2024/05/01 12:00:10") + from_a_other_chain, 10, effected_state::other_chain},
        {"settings changed", nine_lines("2024/05/01 12:00:00") + kept_a, 0,
         nine_lines("2024/05/01 12:00:10") + from_a_other_settings, 10, effected_state::other_settings},
        {"effected by an earlier version", nine_lines("2024/05/01 12:00:00") + kept_a, 0, nine_lines("2024/05/01 12:00:10"),
         10, effected_state::unrecorded},
        {"kept by an earlier version", nine_lines("2024/05/01 12:00:00"), 0, nine_lines("2024/05/01 12:00:10") + from_a, 10,
         effected_state::kept_unidentified},
        // Its header cut short in its last line (its binaries whole), as a writer that wrote in
        // place leaves it when it dies.
        {"damaged", nine_lines("2024/05/01 12:00:00") + kept_a, 0,
         cut_short(nine_lines("2024/05/01 12:00:10"), 4), 10, effected_state::damaged},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        write("kept", r.kept, r.kept_seconds);
        write("eff", r.effected, r.effected_seconds);
        const effected_verdict verdict = judge_effected_frame(path("kept.txt"), path("eff.txt"), chain_now);
        EXPECT_EQ(verdict.state, r.state);
        EXPECT_EQ(verdict.damaged_file, r.state == effected_state::damaged ? "eff.txt" : "");
    }
}

} // namespace
