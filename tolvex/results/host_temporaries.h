// Where the host writes the files of a result taken for a worker to store (its camera record and
// bitmap): QUENBRIXEL_TOLVEX.host, a folder of the controller's own inside the work folder, made
// once and left there, so that the host's thread creates no name in the work folder while the
// workers create and rename files there. The worker moves them into the work folder under its own
// temporary names before it writes the header: a complete set is always in the work folder.
#pragma once
#include <string>

namespace tolvex {

class folder_lock;

inline constexpr char host_files_folder_name[] = "QUENBRIXEL_TOLVEX.host";

// The temporary name under token for the host's file final_path: in the host's folder beside it,
// made when missing; beside final_path itself where that folder cannot be made (a read-only
// folder, a file or a link in its place) or the path would not fit.
std::string host_temporary_name(const std::string& final_path, const std::string& token);
// Removes what dead writers left in the host's folder of folder (ending with a separator); lock
// is that folder's lock.
void remove_dead_host_temporaries(const std::string& folder, folder_lock& lock);

} // namespace tolvex
