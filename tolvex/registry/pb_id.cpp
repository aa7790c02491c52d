// Identity records of plug-in implementations and the table of host interface identities.
#include "registry/pb_id.h"

#include <algorithm>
#include <cstring>

#include "core/texts.h"

namespace tolvex {

namespace {

struct known_identity {
    interface_id iid;
    const char* name;
};

// In the scan's query order; the first 14 rows are the kind table.
constexpr known_identity known[known_interface_count] = {
    {attribute_iid, "attribute_iid"},
    {creator_iid, "creator_iid"},
    {effector_iid, "effector_iid"},
    {exporter_iid, "exporter_iid"},
    {importer_iid, "importer_iid"},
    {modifier_iid, "modifier_iid"},
    {renderer_iid, "renderer_iid"},
    {plugin_iid, "plugin_iid"},
    {misc_iid, "misc_iid"},
    {anonymous_iid, "anonymous_iid"},
    {image_box_iid, "image_box_iid"},
    {figure_iid, "figure_iid"},
    {browser_iid, "browser_iid"},
    {rendering_image_iid, "rendering_image_iid"},
    {window_iid, "window_iid"},
    {unknown_iid, "unknown_iid"},
    {image_exporter_iid, "image_exporter_iid"},
    {shader_iid, "shader_iid"},
    {image_importer_iid, "image_importer_iid"},
    {part_iid, "part_iid"},
    {IID_IUnknown, "IID_IUnknown"},
};
constexpr int kind_count = 14;

} // namespace

const interface_id& known_interface(int query_position) {
    if (query_position < 0 || query_position >= known_interface_count) return IID_IUnknown;
    return known[query_position].iid;
}

const char* known_interface_name(int query_position) {
    if (query_position < 0 || query_position >= known_interface_count) return "IID_IUnknown";
    return known[query_position].name;
}

int32_t interface_kind(const interface_id& iid) {
    for (int k = 0; k < kind_count; ++k)
        if (known[k].iid == iid) return k;
    return kind_count;
}

void interface_name(const interface_id& iid, char* out) {
    if (!out) return;
    const char* name = "IID_IUnknown";
    for (const known_identity& k : known)
        if (k.iid == iid) {
            name = k.name;
            break;
        }
    copy_text(out, 32, name);
}

pb_ID::pb_ID(host_interface* host_app) : pb_Obj(host_app, sizeof(id_record)) {}

bool pb_ID::add_unique(const id_record& record) {
    if (!buffer) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const id_record* r = record_at(i);
        if (r->iid == record.iid && r->index == record.index && r->plugin_id == record.plugin_id) return false;
    }
    std::memmove(free_record(), &record, sizeof record);
    return commit_entry();
}

void pb_ID::append(const interface_id& iid, int32_t index, int32_t plugin_id, int32_t file_index, const char* name,
                   int32_t file_data, const char* file_path, int32_t resident) {
    if (!buffer) return;
    id_record* r = free_record();
    std::memset(r, 0, sizeof *r);
    r->iid = iid;
    r->kind = interface_kind(iid);
    r->append_order = static_cast<int32_t>(count);
    r->index = index;
    r->plugin_id = plugin_id;
    r->file_index = file_index;
    copy_text(r->name, name);
    r->file_data = file_data;
    copy_text(r->file_path, file_path);
    r->resident = static_cast<uint8_t>(resident & 0xff);
    for (int c = 0; c < 10; ++c) {
        r->companion_iid[c] = IID_IUnknown;
        r->companion_index[c] = 0;
        r->companion_plugin_id[c] = 0;
    }
    commit_entry();
}

void pb_ID::append_prepared(int32_t plugin_id) {
    if (!buffer) return;
    free_record()->plugin_id = plugin_id;
    commit_entry();
}

void pb_ID::sort(int order) {
    if (order < 1 || order > 3 || count < 2 || !buffer) return;
    id_record* first = record_at(0);
    id_record* last = first + count;
    switch (order) {
    case 1:
        std::sort(first, last, [](const id_record& a, const id_record& b) {
            if (a.plugin_id != b.plugin_id) return a.plugin_id < b.plugin_id;
            return a.index < b.index;
        });
        break;
    case 2:
        std::sort(first, last, [](const id_record& a, const id_record& b) {
            if (a.kind != b.kind) return a.kind < b.kind;
            if (a.append_order != b.append_order) return a.append_order < b.append_order;
            return a.index < b.index;
        });
        break;
    case 3:
        std::sort(first, last, [](const id_record& a, const id_record& b) {
            if (a.kind != b.kind) return a.kind < b.kind;
            if (a.plugin_id != b.plugin_id) return a.plugin_id < b.plugin_id;
            return a.index < b.index;
        });
        break;
    }
}

} // namespace tolvex
