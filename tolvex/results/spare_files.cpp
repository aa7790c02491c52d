#include "results/spare_files.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "results/folder_lock.h"
#include "results/staged_result.h"

namespace tolvex {

namespace {

constexpr bool recycling_by_default = false;
constexpr char spare_mark[] = ".spare";

std::atomic<int> recycling_set{-1}; // -1: as the environment says

bool recycling_asked() {
    static const bool asked = [] {
        const char* setting = std::getenv("TOLVEX_RECYCLE_TEMPORARIES");
        if (!setting || !setting[0]) return recycling_by_default;
        return std::strcmp(setting, "0") != 0;
    }();
    return asked;
}

// Where the file name's extension begins in path (its end when it has none).
size_t extension_at(const std::string& path) {
    const char* separator = platform::last_separator(path.c_str());
    const size_t name_start = separator ? static_cast<size_t>(separator - path.c_str()) + 1 : 0;
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && dot >= name_start ? dot : path.size();
}

// The folder and the extension: "FOLDER*.EXT".
std::string kind_of(const std::string& final_path) {
    return folder_of(final_path) + "*" + final_path.substr(extension_at(final_path));
}

std::string spare_name(const std::string& final_path, const std::string& token) {
    const size_t at = extension_at(final_path);
    return final_path.substr(0, at) + "." + token + spare_mark + final_path.substr(at);
}

void remove_quietly(const std::string& path) {
    if (!platform::remove_file(path.c_str())) platform::remove_file(path.c_str());
}

} // namespace

bool spare_files::recycling() {
    const int set = recycling_set;
    return set < 0 ? recycling_asked() : set != 0;
}

void spare_files::set_recycling(bool on) { recycling_set = on ? 1 : 0; }

spare_files::spare_files(int per_kind) : per_kind_(per_kind), token_(platform::new_write_token()) {}

spare_files::~spare_files() {
    for (auto& [key, k] : kinds_)
        for (const spare& s : k.kept) remove_quietly(s.path);
    for (auto& [folder, lock] : presence_) lock->withdraw(token_);
}

std::string spare_files::link_before_replacing(const std::string& final_path) {
    platform::mutex_hold hold(guard_);
    kind& k = kinds_[kind_of(final_path)];
    if (static_cast<int>(k.kept.size()) + k.linking >= per_kind_) return {};
    // The token's presence first: no start-up pass takes the spare for a dead writer's.
    const std::string folder = folder_of(final_path);
    std::unique_ptr<folder_lock>& presence = presence_[folder];
    if (!presence) {
        auto lock = std::make_unique<folder_lock>(folder);
        if (!lock->is_open() || !lock->announce(token_)) return {};
        presence = std::move(lock);
    }
    if (platform::regular_file_size(final_path.c_str()) < 0) return {};
    const std::string spare = spare_name(final_path, token_);
    if (!platform::link_file(final_path.c_str(), spare.c_str())) return {};
    ++k.linking;
    return spare;
}

void spare_files::replaced(const std::string& final_path, const std::string& spare, bool durable) {
    if (spare.empty()) return;
    const long long size = durable ? platform::regular_file_size(spare.c_str()) : -1;
    if (size < 0) remove_quietly(spare); // still a second name of the file in place
    platform::mutex_hold hold(guard_);
    kind& k = kinds_[kind_of(final_path)];
    --k.linking;
    if (size >= 0) k.kept.push_back(spare_files::spare{spare, size});
}

platform::file_handle spare_files::take(const std::string& final_path, const std::string& temporary, long long size) {
    spare taken;
    {
        platform::mutex_hold hold(guard_);
        kind& k = kinds_[kind_of(final_path)];
        if (k.kept.empty()) return {};
        // One of the same size first: it is written over without growing or shrinking.
        auto chosen = k.kept.begin();
        for (auto it = k.kept.begin(); it != k.kept.end(); ++it)
            if (it->size == size) {
                chosen = it;
                break;
            }
        taken = *chosen;
        k.kept.erase(chosen);
    }
    if (!platform::replace_file(taken.path.c_str(), temporary.c_str())) {
        remove_quietly(taken.path);
        return {};
    }
    // Written over only while the temporary is its one name (the spare was the last of the old
    // file's names once the rename over it was done).
    platform::file_handle file = platform::file_handle::adopt(platform::open_for_overwriting(temporary.c_str(), size));
    if (!file) remove_quietly(temporary);
    return file;
}

std::string spare_token(const std::string& name) {
    // "<stem>.p<digits>r<8 hex>.spare" followed by the end or the extension's dot
    for (size_t at = name.find(spare_mark); at != std::string::npos; at = name.find(spare_mark, at + 1)) {
        const size_t end = at + std::strlen(spare_mark);
        if (end != name.size() && name[end] != '.') continue;
        const std::string marked = name.substr(0, at) + ".tmp";
        const std::string token = platform::temporary_token(marked);
        if (!token.empty() && marked.size() > token.size() + 5 &&
            marked.compare(marked.size() - token.size() - 5, token.size() + 5, "." + token + ".tmp") == 0)
            return token;
    }
    return {};
}

} // namespace tolvex
