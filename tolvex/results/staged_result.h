// The files of one kept or effected result put in place whole, never half. Each file is written
// under a temporary name of its own (".<token>.tmp" before its extension, created exclusively,
// the token fresh and random for each writer) and flushed to the disk; the header's temporary,
// written last, marks the set complete. Then, holding the folder's lock, each temporary is
// renamed over its file (the old one is never removed first), the header last, and the folder is
// flushed. While the renames run, the folder's commit note names the set: a writer killed among
// them leaves a complete set that the next holder of the lock, or the next start-up pass, puts in
// place. A set that a dead writer did not complete is removed by the start-up pass. Readers hold
// the lock shared while they read one result, so they never see a set half in place.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/platform.h"
#include "results/folder_lock.h"

namespace tolvex {

inline constexpr char commit_note_name[] = "QUENBRIXEL_TOLVEX.commit";

class spare_files;

class staged_result {
public:
    // spares: where the files its renames replace are kept to be written over by later results,
    // and its own files' temporaries taken from (see spare_files.h); none without.
    explicit staged_result(const std::string& header, spare_files* spares = nullptr);
    ~staged_result(); // removes the temporaries not put in place
    staged_result(const staged_result&) = delete;
    staged_result& operator=(const staged_result&) = delete;

    // Whether every file of the result, and the temporary of each, fits a path (259
    // characters); when not, the failure names the header and nothing may be written.
    bool fits() const;
    // Opens the folder's lock and takes a token; false (the failure noted) when it cannot.
    bool begin();
    // The temporary name of one companion file (not the header), which the caller creates
    // exclusively; flush_at_commit: it is not flushed as it is closed (the host writes it, or its
    // writing out was started behind) but flushed to the disk at commit.
    std::string stage(const std::string& final_path, int failure_code, bool flush_at_commit = false);
    // A companion written by the caller of size bytes: staged as stage does and its temporary opened for writing, a spare written over in place when the
    // result has one of its kind, else created exclusively; the file the companion replaces may
    // become a spare at commit. An empty handle when neither opens.
    platform::file_handle create(const std::string& final_path, int failure_code, bool flush_at_commit, long long size);
    // A companion this result does not have: its old file goes when the result is put in place
    // (one staged already is given up, its temporary removed).
    void drop(const std::string& final_path);
    // Writes the header's text (text mode) under its temporary name, then puts the files in
    // place, the header last; 0, or the failure code of the first step that failed (the file and
    // the reason noted). A failure before the first rename leaves the earlier result as it was; a
    // rename that fails leaves the set for the next holder of the lock to finish.
    int commit(const std::string& header_text, int header_failure_code);

private:
    struct file {
        std::string final_path, temporary;
        int failure_code;
        bool flush_at_commit;
        bool recycled = false; // the file it replaces may be kept as a spare
    };
    std::string header_;
    spare_files* spares_ = nullptr;
    std::string folder_;
    std::string token_;
    std::unique_ptr<folder_lock> lock_;
    std::vector<file> files_;
    std::vector<std::string> dropped_;
    bool header_staged_ = false;
    bool keep_temporaries_ = false;
};

// Opens lock's file and announces token's presence in it; false, the failure noted for the lock
// file, when it cannot.
bool announce_writer(folder_lock& lock, const std::string& token);

// Held while one result of the folder is read: the commit byte shared, after any commit a killed
// writer left was finished.
class result_read_lock {
public:
    explicit result_read_lock(const std::string& header);
    result_read_lock(const result_read_lock&) = delete;
    result_read_lock& operator=(const result_read_lock&) = delete;

private:
    folder_lock lock_;
};

// Removes the result whose header is at header, whole or not at all to a reader: holding the
// folder's lock, the header goes first (from then on the result is missing), then its companions.
// false when the lock could not be taken or the header not removed.
bool remove_result(const std::string& header);

// The folder (with its final separator) of a file's path; empty without a separator.
std::string folder_of(const std::string& path);
// Finishes or removes what writers of results in folder (ending with a separator) left when they
// were killed: a complete set is put in place, the rest of a dead writer's temporaries removed
// (those in the folder's host folder included), with the temporaries and lock files of earlier
// versions; a live writer's are left alone.
void clean_interrupted_results(const char* folder);
// Removes the temporaries of the file name in folder whose writers are dead (those of the movie
// being begun, the host's own temporaries of them included).
void remove_dead_temporaries(const std::string& folder, const std::string& file_name);

} // namespace tolvex
