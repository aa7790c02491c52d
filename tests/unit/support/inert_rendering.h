// Rendering options that do nothing: no image, no chain, no movie, keep-z and real colour off.
// Fakes derive from it and answer the calls their tests look at.
#pragma once
#include "unit/support/counted.h"

namespace test_support {

struct inert_rendering : counted<rendering_interface> {
    void render() override {}
    void start_rendering() override {}
    bool rendering_step() override { return true; }
    void finish_rendering() override {}
    void get_image_size(int& w, int& h) override { w = h = 0; }
    void set_image_size(int, int) override {}
    image_interface* get_image_interface() override { return nullptr; }
    void update_image_window() override {}
    bool get_keep_z() override { return false; }
    void set_keep_z(bool) override {}
    bool get_real_color() override { return false; }
    void set_real_color(bool) override {}
    int count_effectors() override { return 0; }
    int get_effector_plugin_id(int) override { return 0; }
    void set_effector_plugin_id(int, int) override {}
    stream_interface* get_effector_stream(int) override { return nullptr; }
    bool begin_movie(const char*, bool, uint32_t, int, int, int, int&, int&) override { return false; }
    void add_movie_frame() override {}
    void end_movie() override {}
};

} // namespace test_support
