// Files that a store's renames replaced, kept to be written over as later stores' temporaries
// (TOLVEX_RECYCLE_TEMPORARIES=1): a new file costs the file system an inode and its blocks, and
// the replaced one their freeing, where a file written over in place costs neither. Before a
// temporary is renamed over a file, the file gets a second name, a spare name
// "NAME.<token>.spare.EXT"; after the rename that spare is its only name. A later store of a
// file of the same kind (its extension, in the same folder) renames the spare to its own
// temporary name and writes it over from the start, only when it still has that one name, and
// flushes it as it would a new file; from then on it is a temporary like any other. The spare
// names are no result's and no temporary's: a reader never opens one, and the start-up pass
// removes those whose writer's presence (announced in the folder's lock file) is gone.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/file_handle.h"
#include "platform/thread.h"

namespace tolvex {

class folder_lock;

class spare_files {
public:
    // Whether the environment asks for recycled temporaries: TOLVEX_RECYCLE_TEMPORARIES=1, read
    // once; set_recycling overrides it (tests and benchmarks).
    static bool recycling();
    static void set_recycling(bool on);

    // At most per_kind spares of each kind are kept (the links being made counted).
    explicit spare_files(int per_kind);
    // Removes every spare kept and withdraws the presence.
    ~spare_files();
    spare_files(const spare_files&) = delete;
    spare_files& operator=(const spare_files&) = delete;

    // Before final_path is replaced by a rename: a second name for its file, to be kept or
    // given up by replaced(); empty when none is made (no file, no room for its kind).
    std::string link_before_replacing(const std::string& final_path);
    // After that rename: the spare is kept when the rename was done and has reached the disk with
    // its folder (durable), else removed. Kept only then: were the rename lost to a power cut, the
    // spare's file would be the one in place again, and writing over it would damage that.
    void replaced(const std::string& final_path, const std::string& spare, bool durable);
    // A spare of final_path's kind, renamed to temporary and opened to be written over with size
    // bytes; an empty handle when there is none or it cannot be (nothing then left at temporary).
    platform::file_handle take(const std::string& final_path, const std::string& temporary, long long size);

private:
    struct spare {
        std::string path;
        long long size;
    };
    struct kind {
        std::deque<spare> kept;
        int linking = 0;
    };
    platform::mutex guard_;
    const int per_kind_;
    const std::string token_;
    std::map<std::string, kind> kinds_;                            // by folder and extension
    std::map<std::string, std::unique_ptr<folder_lock>> presence_; // by folder
};

// For a file name (no folder): the token of its spare mark, or empty when it is no spare.
std::string spare_token(const std::string& name);

} // namespace tolvex
