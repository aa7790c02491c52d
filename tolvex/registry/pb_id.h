// Identity records of the plug-in implementations the scan found, and the list that holds them.
#pragma once
#include "registry/pb_obj.h"
#include "sdk/unknown.h"

namespace tolvex {

struct id_record {
    interface_id iid;
    int32_t kind;
    int32_t append_order;
    int32_t index;
    int32_t plugin_id;
    uint8_t resident;
    uint8_t supports_controller;
    char name[256];
    int32_t file_index;
    int32_t file_data;
    char file_path[300];
    interface_id companion_iid[10];
    int32_t companion_index[10];
    int32_t companion_plugin_id[10];
};

// The 21 host identities in the scan's query order, with their names.
inline constexpr int known_interface_count = 21;
const interface_id& known_interface(int query_position);
const char* known_interface_name(int query_position);

// Position of an identity among the first 14 rows, 14 for any other.
int32_t interface_kind(const interface_id& iid);
// The identity's name, "IID_IUnknown" for one outside the table; out holds at least 32 bytes.
void interface_name(const interface_id& iid, char* out);

class pb_ID : public pb_Obj {
public:
    explicit pb_ID(host_interface* host_app);

    virtual bool add_unique(const id_record& record);
    virtual void append(const interface_id& iid, int32_t index, int32_t plugin_id, int32_t file_index,
                        const char* name, int32_t file_data, const char* file_path, int32_t resident);
    // Counts the record the caller wrote in place at position count, after setting its plugin_id.
    virtual void append_prepared(int32_t plugin_id);

    id_record* record_at(uint32_t i) const { return static_cast<id_record*>(entry_at(i)); }
    // The free record at position count (zero-filled), for append_prepared.
    id_record* free_record() const { return static_cast<id_record*>(entry_at(count)); }
    void sort(int order);
};

} // namespace tolvex
