// 9: real effectors ("Glow", then "Colour grade") over kept frames through the TOLVEX window,
// against the same chain applied to the same frames already in memory: what the pass's file work
// adds to the chain's own cost. The row runs in a process of its own: the controller takes its
// plug-in lists into the first window of a process (a host runs one host application), and rows 2
// and 3 open one before it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "measure.h"
#include "pass_figures.h"
#include "rows.h"
#include "table.h"
#include "registry/loaded_plugin.h"
#include "registry/pb_id.h"
#include "results/held_result.h"

namespace bench {

namespace {

constexpr int glow_id = 0x44000002, colour_grade_id = 0x44000003;

// The frames' data read once, as the pass reads a kept frame.
std::vector<tolvex::held_result> frames_in_memory(const std::string& kept_pattern, int frames) {
    std::vector<tolvex::held_result> held(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        tolvex::read_result(kept_pattern.c_str(), f, held[static_cast<size_t>(f)]);
        if (held[static_cast<size_t>(f)].state != tolvex::stored_state::whole || !held[static_cast<size_t>(f)].opened)
            fail("kept frame " + std::to_string(f) + " could not be read");
    }
    return held;
}

// The chain over frames in memory, with the calls the pass makes around each frame: the effectors
// loaded and given their settings (the scene's, as the window made them), then for each frame
// effector_frame_begin, the scene's frame, the frame's blocks into the image window,
// set_current_frame_TOLVEX, effector_frame_ready, effector_apply and the image window's update;
// effector_finish at the end.
void chain_in_memory(host_application& host, const std::string& app, std::vector<tolvex::held_result>& frames) {
    use_host(host);
    tolvex::pb_ID listed(&host);
    const std::string plugins = app + "plugins" + sep;
    listed.append(effector_iid, 0, glow_id, 0, "Glow", 0, (plugins + "Glow.dll").c_str(), 0);
    listed.append(effector_iid, 0, colour_grade_id, 1, "Colour grade", 0, (plugins + "ColourGrade.dll").c_str(), 0);
    tolvex::pb_Loaded_PLUGIN chain(&host);
    chain.append(effector_iid, glow_id, 0, listed);
    chain.append(effector_iid, colour_grade_id, 0, listed);
    const uint32_t count = chain.get_count();
    for (uint32_t r = 0; r < count; ++r)
        if (!chain.load(r) || !chain.prepare_effect_any(r)) fail(std::string("cannot prepare ") + chain.record_at(r)->name);
    ref_ptr<scene_interface> scene(host.get_scene_interface());
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    ref_ptr<image_interface> image(rendering->get_image_interface());
    for (tolvex::held_result& held : frames) {
        for (uint32_t r = 0; r < count; ++r) chain.frame_begin(r);
        scene->set_scene_frame(static_cast<float>(held.frame));
        const pixel_rect all{0, 0, held.values.width, held.values.height};
        image->set_z_block(all, held.z.data());
        image->set_pixel_block(all, held.pixels.data());
        image->set_real_color_block(all, held.real_color.data());
        for (uint32_t r = 0; r < count; ++r) {
            auto hand_over =
                reinterpret_cast<set_current_frame_TOLVEX_fn>(chain.get_function(r, "set_current_frame_TOLVEX"));
            if (hand_over) hand_over(held.frame, 0);
        }
        for (uint32_t r = 0; r < count; ++r) chain.frame_ready(r);
        for (uint32_t r = 0; r < count; ++r) chain.apply_effect(r);
        rendering->update_image_window();
    }
    for (uint32_t r = 0; r < count; ++r) chain.finish_effect(r);
    tolvex::host_app = nullptr;
}

// Seconds per frame of what the pass does on the host's thread beyond the chain: take_result (the
// effected frame out of the image window into a buffer kept from frame to frame, with the host's
// bitmap and camera record), and of it the host's bitmap alone.
struct taken_cost {
    double take = 0, bitmap = 0;
};
taken_cost take_per_frame(host_application& host, const std::string& effected_pattern, const std::string& scratch,
                          int frames) {
    use_host(host);
    ref_ptr<scene_interface> scene(host.get_scene_interface());
    ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
    ref_ptr<image_interface> image(rendering->get_image_interface());
    tolvex::held_result held;
    taken_cost cost;
    for (int f = 0; f < frames; ++f) {
        auto t = clock_type::now();
        if (tolvex::take_result(&host, effected_pattern.c_str(), f, held) != tolvex::kept_written) fail("take_result failed");
        cost.take += seconds_since(t);
        tolvex::discard_taken(held);
        t = clock_type::now();
        image->save_image(scratch.c_str());
        cost.bitmap += seconds_since(t);
    }
    fs::remove(scratch);
    tolvex::host_app = nullptr;
    cost.take /= frames;
    cost.bitmap /= frames;
    return cost;
}

// The row, in the process it runs in; the pass's seconds per frame.
double chain_row(const fs::path& work, const std::string& app, int reps) {
    const int frames = std::min(10, sizes.frames), w = sizes.frame_width, h = sizes.frame_height;
    const std::string count = std::to_string(frames), last = std::to_string(frames - 1), size = size_text(w, h);
    const fs::path dir = work / "chain";
    fs::create_directories(dir);
    const std::string folder = folder_text(dir);
    window_bench b(app);
    b.run("setup", scene_setup("chain", frames, w, h, folder));
    // One rendered frame, copied as the other kept frames.
    b.run("render frame 0", "answer ok 0=0 1=-1 2=0\npress 17\n");
    for (int f = 1; f < frames; ++f)
        for (const char* suffix : result_suffixes)
            fs::copy_file(folder + frame_name("QUENBRIXEL_0", 0, suffix), folder + frame_name("QUENBRIXEL_0", f, suffix),
                          fs::copy_options::overwrite_existing);
    b.choose_slot(1, "Glow", true);
    b.choose_slot(2, "Colour grade", true);
    const std::string pass = effect_frames_to(frames - 1);
    const std::string what = "Glow + Colour grade over frames 0 to " + last;
    b.run(what, pass); // untimed first; it leaves the image window at the frames' size
    const std::string kept_pattern = folder + "QUENBRIXEL_0_%04d.txt";
    std::vector<tolvex::held_result> in_memory = frames_in_memory(kept_pattern, frames);
    // The chain in memory must make what the pass kept.
    chain_in_memory(b.q.host, app, in_memory);
    {
        std::vector<pixel_rgba> made(static_cast<size_t>(w) * h);
        ref_ptr<scene_interface> scene(b.q.host.get_scene_interface());
        ref_ptr<rendering_interface> rendering(scene->get_rendering_interface());
        ref_ptr<image_interface> image(rendering->get_image_interface());
        image->get_pixel_block(pixel_rect{0, 0, w, h}, made.data());
        const std::vector<char> effected = read_all(folder + frame_name("QUENBRIXEL_Eff0", frames - 1, ".i"));
        if (effected.size() != made.size() * sizeof(pixel_rgba) ||
            std::memcmp(effected.data(), made.data(), effected.size()) != 0)
            fail("the chain in memory did not make the pass's effected frame " + last);
        if (read_all(folder + frame_name("QUENBRIXEL_0", frames - 1, ".i")) == effected)
            fail("the chain left frame " + last + " as it was kept");
    }
    auto sequential_pass = [&] {
        sequential_file_work one_after_the_other;
        return b.timed(what + ", one step after the other", pass);
    };
    sequential_pass();
    const std::string effected_pattern = folder + "QUENBRIXEL_Eff0_%04d.txt", scratch = folder + "scratch_c.bmp";
    take_per_frame(b.q.host, effected_pattern, scratch, frames);
    std::vector<double> t_pass, t_memory, t_sequential, t_take, t_bitmap;
    for (int i = 0; i < reps; ++i) {
        t_pass.push_back(b.timed(what, pass));
        t_memory.push_back(timed([&] { chain_in_memory(b.q.host, app, in_memory); }));
        t_sequential.push_back(sequential_pass());
        settle();
        const taken_cost taken = take_per_frame(b.q.host, effected_pattern, scratch, frames);
        t_take.push_back(taken.take);
        t_bitmap.push_back(taken.bitmap);
    }
    const double through = median(t_pass), memory = median(t_memory), sequential = median(t_sequential);
    add_row({"9", "\"Effectoring specified frame only\" 0-" + last + ", " + size + " with real colour, Glow + Colour grade",
             ms(through), "the same chain on the same frames in memory " + ms(memory), fixed(through / memory, 2),
             "<= 1.10", met(through <= 1.10 * memory), reps});
    const std::string file_work = difference(t_pass, t_memory);
    notes.push_back("9: per frame " + ms(through / frames) + " through the window, " + ms(memory / frames) +
                    " for the chain in memory (the frames' blocks into the image window, the effectors' calls as "
                    "the pass makes them); the pass's file work adds " + file_work + " over " + count +
                    " frames; with it one step after the other on the host's thread the pass takes " +
                    ms(sequential / frames) + " per frame. On the host's thread, beside the chain, the pass takes "
                    "each effected frame out of the window (take_result, called directly: " + ms(median(t_take)) +
                    " per frame, of which the host's bitmap " + ms(median(t_bitmap)) +
                    ")" + (through - memory > median(t_take) * frames
                             ? "; what remains, " + ms((through - memory) / frames - median(t_take)) +
                                   " per frame, is not in those calls: the chain beside the worker threads' reads "
                                   "and writes, or the pass waiting for them."
                             : "."));
    return through / frames;
}

// The child's rows and notes, one a line: fields separated by tabs.
constexpr char tab = '\t';

} // namespace

int chain_child(const fs::path& work, const std::string& app, int reps) {
    const double per_frame = chain_row(work, app, reps);
    for (const row& r : table)
        std::printf("row%c%s%c%s%c%s%c%s%c%s%c%s%c%s%c%d\n", tab, r.number.c_str(), tab, r.what.c_str(), tab,
                    r.tolvex.c_str(), tab, r.other.c_str(), tab, r.ratio.c_str(), tab, r.target.c_str(), tab,
                    r.met.c_str(), tab, r.reps);
    for (const std::string& n : notes) std::printf("note%c%s\n", tab, n.c_str());
    std::printf("pass%c%.9f\n", tab, per_frame);
    return 0;
}

void bench_chain(const std::string& self, const fs::path& work, int reps, bool quick) {
    std::vector<std::string> words = {self, "chain", work.string(), std::to_string(reps)};
    if (quick) words.push_back("quick");
    const child_result child = run_child(words);
    const std::string& out = child.output;
    std::istringstream lines(out);
    std::string line;
    double per_frame = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, tab);) f.push_back(field);
        if (f.size() == 9 && f[0] == "row")
            add_row({f[1], f[2], f[3], f[4], f[5], f[6], f[7], std::atoi(f[8].c_str())});
        else if (f.size() == 2 && f[0] == "note")
            notes.push_back(f[1]);
        else if (f.size() == 2 && f[0] == "pass")
            per_frame = std::atof(f[1].c_str());
    }
    if (child.status != 0 || per_frame <= 0) fail("row 9 failed: " + out);
    pass_per_frame("9", per_frame);
}

} // namespace bench
