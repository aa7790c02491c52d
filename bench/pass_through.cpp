// "Bench pass-through": an effector that leaves the image as it is, so that a run over kept frames
// measures what the controller itself costs. Its settings need no dialog.
#include "plugins/common/sample_plugin.h"

namespace {

constexpr int plugin_id = 0x44000B01;

class pass_through final : public sample::sample_effector {
public:
    explicit pass_through(host_interface* host) : sample_effector("BenchPass", plugin_id, true, host) {}

protected:
    void load_settings(stream_interface*) override {}
    bool ask_settings(stream_interface*) override { return true; }
    void process(image_interface&, int, int, int) override {}
};

unknown_interface* make_pass_through(host_interface* host) { return new pass_through(host); }

} // namespace

PLUGIN_ENTRY_POINTS(effector_iid, plugin_id, "Bench pass-through", make_pass_through)
SAMPLE_COOPERATION_TRACE("BenchPass")
