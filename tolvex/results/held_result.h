// One frame's result held in memory on its way between the image window and its files, so that
// the file work can run on a thread of its own: take_result and put_result make every call into
// the host and run on the host's thread; store_result and read_result only touch files and may
// run on any thread. Together they do what write_kept_result and load_kept_result do, with the
// same answers, messages and files. Between take_result and store_result the host's camera record
// and bitmap wait under temporary names of their own in the folder's host folder
// (host_temporaries.h), whose token is announced in the folder's lock file (no start-up pass takes
// them for a dead writer's); the folder's lock itself is taken only to store.
#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "results/result_steps.h"

namespace tolvex {

class staged_result;
class folder_lock;

struct held_result {
    int frame = 0;
    std::string header; // the header file's path
    result_header values; // what the header holds (written, or read); width 0 before
    std::vector<z_value> z;
    std::vector<pixel_rgba> pixels;
    std::vector<real_color_value> real_color; // used only with the real-colour flag
    // Reading: what the files held; opened false when a binary did not open.
    stored_state state = stored_state::not_rendered;
    std::string damaged;
    bool opened = false;
    // Writing: what the host wrote for the result (empty: it has none), until stored.
    std::string camera_written;
    std::string bitmap_written;
    // The folder's lock file, holding their writer's presence while they exist.
    std::shared_ptr<folder_lock> presence;
    std::string presence_token;
    // What the file work threw (it is thrown again on the host's thread), and the file and the
    // system's reason of a store that failed.
    std::exception_ptr error;
    std::string cause;
};

// The image window's result into held: the checks and messages of write_kept_result, the header's
// values, the image's blocks, and the camera record and bitmap written by the host. kept_written,
// or write_kept_result's answer when nothing can be stored.
int take_result(host_interface* host, const char* header_pattern, int frame, held_result& held);
// What take_result held, written and put in place (whole or not at all); write_kept_result's answer.
int store_result(held_result& held);
// store_result in two steps, for a worker that does other file work between them while the disk
// writes: the files written under their temporary names in staged (made as
// staged_result(held.header)), kept_written when they all were, the cause of a failure in
// held.cause; then, once they were, put in place with the header of values (the cause of a
// failure in cause). held's buffers are free again after the first step.
int write_held_files(held_result& held, staged_result& staged);
int put_staged_in_place(staged_result& staged, const result_header& values, std::string& cause);
// Removes what the host wrote for a result that is not stored (or was moved to be stored), and
// withdraws its writer's presence.
void discard_taken(held_result& held);
// The stored frame's header and binaries into held, under the folder's lock for readers.
void read_result(const char* header_pattern, int frame, held_result& held);
// What read_result held into the image window, as load_kept_result puts a stored frame there.
bool put_result(host_interface* host, held_result& held, bool name_frame_in_message);

} // namespace tolvex
