// 6: keeping behind the host's rendering ("Save each image(TOLVEX)" in its chain).
#include <vector>

#include "bench_host.h"
#include "measure.h"
#include "plain_files.h"
#include "rows.h"
#include "table.h"

namespace bench {

// Drives one scene through the window bench: an untimed rendering with the effector proves that
// its files appear, then each repetition times a rendering with it and one without. Taking the two
// in turn spreads a slow drift in the machine's speed over both sides.
void bench_own_effector(const fs::path& work, const std::string& app, int reps) {
    const int frames = sizes.frames, w = sizes.own_width, h = sizes.own_height, quality = sizes.own_quality;
    // Frames count from 0, so 30 frames end at index 29.
    const std::string count = std::to_string(frames), last = std::to_string(frames - 1);
    const fs::path dir = work / "own";
    fs::create_directories(dir);
    const std::string folder = folder_text(dir);
    window_bench b(app);
    b.run("setup", "scene new own frames=" + count + " rate=30 size=" + size_text(w, h) +
                       " real-color=on keep-z=on\nscene section-record 0 folder=" + reference_host::script_quoted(folder) +
                       "\nrendering quality " + std::to_string(quality) +
                       "\nwindow open\nrendering effectors 0x42000203\nanswer ok 0=0\nrendering settings 0x42000203\n");
    // Both scripts set the effector list themselves before rendering, so they can alternate
    // without relying on what the run before left selected.
    const std::string with = "rendering effectors 0x42000203\nhost-render 0 " + last + "\n";
    const std::string without = "rendering effectors 0\nhost-render 0 " + last + "\n";
    // This run and the one without the effector are not timed, which keeps first-use costs out of
    // the medians.
    b.run("rendering with the own effector", with);
    for (int f = 0; f < frames; ++f)
        for (const char* stem : {"QUENBRIXEL_0", "QUENBRIXEL_Eff0"})
            if (!fs::exists(folder + frame_name(stem, f, ".r"))) fail("the own effector did not keep " + frame_name(stem, f, ""));
    b.run("rendering without it", without);
    std::vector<double> t_with, t_without;
    for (int i = 0; i < reps; ++i) {
        t_with.push_back(b.timed("rendering with the own effector", with));
        t_without.push_back(b.timed("rendering without it", without));
    }
    const double kept = median(t_with), plain = median(t_without);
    // Either median may be off by its own spread, so the two are added: with 3.2 s against 3.0 s
    // the 0.2 s counts as a cost only if both spreads together stay below it. Over 50 frames, two
    // results each, that is 2 ms per kept result.
    const double cost_noise = spread(t_with) + spread(t_without);
    add_row({"6", "host rendering of " + count + " frames " + size_text(w, h) + ", quality " + std::to_string(quality) +
                      ", \"Save each image(TOLVEX)\" in its chain",
             ms(kept), "the same rendering without it " + ms(plain), fixed(kept / plain, 2), "<= 1.05",
             met(kept <= 1.05 * plain), reps});
    // A difference within the repetitions' spread is told as such, never as a negative time.
    const std::string per_result =
        kept - plain > cost_noise ? ms((kept - plain) / (2 * frames)) + " of the rendering per kept result"
        : reps < 2                ? "no cost seen (one run each: no spread to judge by)"
                                  : "no cost beyond the noise of the repetitions (" + ms(cost_noise) +
                                        " over the whole rendering)";
    notes.push_back("6: the own effector keeps each frame twice (as rendered and as the chain left it), " + per_result +
                    "; its files are written while the host renders the next frame, the last before the rendering "
                    "returns.");
}

} // namespace bench
