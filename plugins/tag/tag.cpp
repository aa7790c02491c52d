// "Tag": an attribute plug-in whose data on a shape is a marker. ask_shape toggles it: a shape
// without the tag's attribute stream gets one, a shape with one loses it.
// Built several times with other ids and names (TAG_PLUGIN_ID, TAG_PLUGIN_NAME, TAG_TRACE_NAME).
// Attribute stream: the plug-in id (int), then 1 (int).
#include "plugins/common/sample_plugin.h"
#include "sdk/implements.h"

#ifndef TAG_PLUGIN_ID
#define TAG_PLUGIN_ID 0x44000010
#endif
#ifndef TAG_PLUGIN_NAME
#define TAG_PLUGIN_NAME "Tag"
#endif
#ifndef TAG_TRACE_NAME
#define TAG_TRACE_NAME "Tag"
#endif

namespace {

constexpr int plugin_id = TAG_PLUGIN_ID;

class tag final : public implements<attribute_interface> {
public:
    explicit tag(host_interface* host) : host_(host) {}

    int get_plugin_id() override { return plugin_id; }

    void ask_shape(shape_interface* shape) override {
        const bool trace = sample::host_trace_on(host_);
        if (!shape) {
            if (trace) sample::say(host_, std::string(TAG_TRACE_NAME) + ": ask_shape without a shape");
            return;
        }
        try {
            ref_ptr<stream_interface> existing(shape->find_attribute_stream(plugin_id));
            if (existing) {
                existing.reset();
                shape->remove_attribute_stream(plugin_id);
                if (trace) sample::say(host_, std::string(TAG_TRACE_NAME) + ": ask_shape removed");
                return;
            }
            ref_ptr<stream_interface> made(
                tolvex_sdk::host_call([&] { return shape->create_attribute_stream(plugin_id); }));
            if (!made) {
                sample::say(host_, std::string(TAG_TRACE_NAME) + ": the shape takes no attribute stream");
                return;
            }
            made->rewind();
            made->write_int(plugin_id);
            made->write_int(1);
            if (trace) sample::say(host_, std::string(TAG_TRACE_NAME) + ": ask_shape added");
        } catch (const host_error& e) {
            sample::say(host_, std::string(TAG_TRACE_NAME) + ": " + e.what());
        }
    }

private:
    host_interface* host_; // borrowed: the host outlives the components it creates
};

unknown_interface* make_tag(host_interface* host) { return new tag(host); }

} // namespace

PLUGIN_ENTRY_POINTS(attribute_iid, plugin_id, TAG_PLUGIN_NAME, make_tag)
