#include "effects/chain_digest.h"

#include "core/digest.h"
#include "platform/host_boundary.h"
#include "registry/loaded_plugin.h"

namespace tolvex {

namespace {

// A settings stream longer than this is taken by its first bytes and its being longer.
constexpr size_t most_settings_bytes = 1u << 20;

// The stream's bytes from its start to its end (reading past the end is a host error), the
// stream rewound before and after.
void add_stream(digest& d, stream_interface* stream) {
    size_t bytes = 0;
    try {
        platform::host_call([&] { stream->rewind(); });
        for (; bytes < most_settings_bytes; ++bytes) d.add_byte(platform::host_call([&] { return stream->read_byte(); }));
    } catch (const host_error&) {
        // its end
    }
    d.add_number(bytes);
    try {
        platform::host_call([&] { stream->rewind(); });
    } catch (const host_error&) {
        // a stream that cannot be rewound is read from its start by the effector all the same
    }
}

} // namespace

chain_identity chain_now(scene_interface* scene, const effector_selection_record& effectors) {
    digest chain, settings;
    for (int slot = 0; slot < slot_count; ++slot) {
        if (!slot_holds_effector(effectors, slot)) continue;
        // What the pass loads for the slot (append_effector_chain): the effector list's entry.
        const uint32_t position = static_cast<uint32_t>(effectors.slot_position[slot] - 1);
        const id_record* entry =
            effector_list_ref && position < effector_list_ref->get_count() ? effector_list_ref->record_at(position) : nullptr;
        if (!entry) {
            chain.add_number(0); // nothing is loaded for it
            continue;
        }
        chain.add_number(1);
        chain.add_number(static_cast<uint32_t>(entry->plugin_id));
        chain.add_number(static_cast<uint32_t>(entry->index));
        ref_ptr<stream_interface> stream = effector_settings_stream(scene, entry->plugin_id);
        settings.add_number(stream ? 1 : 0);
        if (stream) add_stream(settings, stream.get());
    }
    return chain_identity{chain.value(), settings.value()};
}

} // namespace tolvex
