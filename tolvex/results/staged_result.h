// The files of one kept or effected result written whole or not at all: each under a temporary
// name beside it, then put in place by rename while the result's lock is held, the old header
// removed before the first rename and the new one put in place last. A header that is present
// therefore marks a whole result, and two processes writing one result leave one writer's files.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvex {

class staged_result {
public:
    explicit staged_result(const std::string& header);
    ~staged_result(); // removes the temporaries not put in place, then lets the lock go
    staged_result(const staged_result&) = delete;
    staged_result& operator=(const staged_result&) = delete;

    // Waits for the result's lock and clears what an interrupted writer left. false: no lock.
    bool begin();
    // The temporary name of one of the result's files (the header included). An optional file may
    // be missing when the result is put in place (the host's camera record and bitmap).
    std::string stage(const std::string& final_path, int failure_code, bool optional = false);
    // Puts the staged files in place; 0, or the failure code of the first that could not be.
    int commit();

private:
    struct file {
        std::string final_path, temporary;
        int failure_code;
        bool optional;
        bool in_place = false;
    };
    std::string header_;
    std::string lock_path_;
    platform::lock_handle lock_ = platform::no_lock;
    std::vector<file> files_;
};

// The lock file of the result whose header is at header.
std::string result_lock_path(const std::string& header);
// Removes the temporaries of results in folder (ending with a separator) whose writer stopped
// before it put them in place; results being written by a live process are left alone.
void clean_interrupted_results(const char* folder);

} // namespace tolvex
