#include "results/staged_result.h"

#include <cstring>

#include "settings/naming.h"

namespace tolvex {

namespace {

// The writer's token as a lock note keeps it; empty for a note no writer of ours made.
std::string note_token(const std::string& note) {
    std::string token;
    for (char c : note) {
        if (c == '\n') break;
        const bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!word || token.size() >= 32) return {};
        token += c;
    }
    return token;
}

// Every file name of the result whose header is at header.
std::vector<std::string> result_files(const std::string& header) {
    const companion_paths c = companion_names(header.c_str());
    return {header, c.z_file, c.image_file, c.real_color_file, c.camera_file, c.bitmap_file};
}

// What the last holder of the lock noted and did not finish: its temporaries go, the note is cleared.
void clear_leftovers(platform::lock_handle lock, const std::string& header) {
    const std::string token = note_token(platform::read_lock_note(lock));
    if (token.empty()) return;
    for (const std::string& path : result_files(header))
        platform::remove_file(platform::temporary_name(path, token.c_str()).c_str());
    platform::write_lock_note(lock, "");
}

bool ends_with(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

constexpr char lock_suffix[] = ".lock";

} // namespace

std::string result_lock_path(const std::string& header) {
    if (header.empty()) return {};
    const std::string z = companion_names(header.c_str()).z_file; // stem + ".z"
    return z.substr(0, z.size() - 2) + lock_suffix;
}

staged_result::staged_result(const std::string& header) : header_(header), lock_path_(result_lock_path(header)) {}

staged_result::~staged_result() {
    for (const file& f : files_)
        if (!f.in_place) platform::remove_file(f.temporary.c_str());
    if (lock_ != platform::no_lock) {
        platform::write_lock_note(lock_, "");
        platform::unlock_file(lock_);
    }
}

bool staged_result::begin() {
    if (lock_path_.empty()) return false;
    lock_ = platform::lock_file(lock_path_.c_str(), true);
    if (lock_ == platform::no_lock) return false;
    clear_leftovers(lock_, header_);
    // The note names this writer's temporaries until they are in place.
    return platform::write_lock_note(lock_, std::string(platform::process_token()) + "\n");
}

std::string staged_result::stage(const std::string& final_path, int failure_code, bool optional) {
    files_.push_back(file{final_path, platform::temporary_name(final_path), failure_code, optional});
    platform::remove_file(files_.back().temporary.c_str());
    return files_.back().temporary;
}

int staged_result::commit() {
    file* header = nullptr;
    for (file& f : files_)
        if (f.final_path == header_) header = &f;
    // Without its header the old result counts as not rendered while its files are replaced.
    if (!platform::remove_file(header_.c_str())) return header ? header->failure_code : -1;
    for (file& f : files_) {
        if (&f == header) continue;
        if (f.optional && platform::regular_file_size(f.temporary.c_str()) < 0) continue;
        // Removing the old file first spares the file system the forced flush that some (ext4)
        // give a rename over an existing file; without its header the frame is absent meanwhile.
        if (platform::remove_file(f.final_path.c_str()) && platform::replace_file(f.temporary.c_str(), f.final_path.c_str()))
            f.in_place = true;
        else if (!f.optional)
            return f.failure_code;
    }
    if (!header) return 0;
    if (!platform::replace_file(header->temporary.c_str(), header->final_path.c_str())) return header->failure_code;
    header->in_place = true;
    return 0;
}

void clean_interrupted_results(const char* folder) {
    if (!folder || !folder[0]) return;
    const std::string base(folder);
    platform::for_each_entry(folder, [&](const char* name, bool is_folder) {
        const std::string entry(name);
        if (is_folder || !ends_with(entry, lock_suffix)) return;
        const platform::lock_handle lock = platform::lock_file((base + entry).c_str(), false);
        if (lock == platform::no_lock) return; // its writer is still at work
        clear_leftovers(lock, base + entry.substr(0, entry.size() - std::strlen(lock_suffix)) + ".txt");
        platform::unlock_file(lock);
    });
}

} // namespace tolvex
