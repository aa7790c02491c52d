#include "results/staged_result.h"

#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "platform/file_handle.h"
#include "results/host_temporaries.h"
#include "results/kept_result.h"
#include "results/spare_files.h"
#include "settings/naming.h"

namespace tolvex {

namespace {

constexpr char own_prefix[] = "QUENBRIXEL_";
constexpr size_t longest_path = path_size - 1;
constexpr long largest_header = 4096; // nine lines of at most 254 characters and numbers

bool starts_with(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }
bool ends_with(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string name_of(const std::string& path) {
    const char* separator = platform::last_separator(path.c_str());
    return separator ? std::string(separator + 1) : path;
}

// The companion files of a header, in the order they are put in place before it.
std::vector<std::string> companions_of(const std::string& header) {
    const companion_paths c = companion_names(header.c_str());
    return {c.z_file, c.image_file, c.real_color_file, c.camera_file, c.bitmap_file};
}

// Renames a temporary over its file, once more when the first try fails.
bool put_in_place(const std::string& temporary, const std::string& final_path) {
    return platform::replace_file(temporary.c_str(), final_path.c_str()) ||
           platform::replace_file(temporary.c_str(), final_path.c_str());
}
void remove_quietly(const std::string& path) {
    if (!platform::remove_file(path.c_str())) platform::remove_file(path.c_str());
}

// A header temporary that its writer finished: whole lines up to a line feed, nine of them at
// least, sizes an image can have, and every binary it names of the size it gives, as a temporary
// of the set or already in place.
bool complete_set(const std::string& header, const std::string& token) {
    const std::string temporary = platform::temporary_name(header, token);
    const long long size = platform::regular_file_size(temporary.c_str());
    if (size <= 0 || size > largest_header) return false;
    {
        platform::file_handle file = platform::file_handle::adopt(platform::open_regular_file(temporary.c_str(), "rb"));
        if (!file) return false;
        char bytes[largest_header];
        const size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
        size_t lines = 0;
        for (size_t i = 0; i < got; ++i) lines += bytes[i] == '\n';
        if (got != static_cast<size_t>(size) || bytes[got - 1] != '\n' || lines < 9) return false;
    }
    result_header stored;
    if (!read_result_header(temporary.c_str(), stored) || !valid_image_size(stored.width, stored.height)) return false;
    for (const expected_binary& b : expected_binaries(header, stored)) {
        const std::string staged = platform::temporary_name(b.path, token);
        const long long staged_size = platform::regular_file_size(staged.c_str());
        const long long in_place = platform::regular_file_size(b.path.c_str());
        if (staged_size != b.size && !(staged_size < 0 && in_place == b.size)) return false;
    }
    return true;
}

// Puts a dead writer's complete set in place: each temporary still there over its file, the
// files it dropped removed, the header last.
bool finish_set(const std::string& header, const std::string& token, const std::vector<std::string>& dropped) {
    for (const std::string& path : companions_of(header)) {
        const std::string temporary = platform::temporary_name(path, token);
        if (platform::regular_file_size(temporary.c_str()) >= 0 && !put_in_place(temporary, path)) return false;
    }
    const std::string folder = folder_of(header);
    for (const std::string& name : dropped) remove_quietly(folder + name);
    return put_in_place(platform::temporary_name(header, token), header);
}

void remove_set(const std::string& header, const std::string& token) {
    for (const std::string& path : companions_of(header)) remove_quietly(platform::temporary_name(path, token));
    remove_quietly(platform::temporary_name(header, token));
}

// The commit note: the token, the header's name and the names of dropped files, one a line.
struct commit_note {
    std::string token;
    std::string header_name;
    std::vector<std::string> dropped;
};

std::string note_text(const commit_note& note) {
    std::string text = note.token + "\n" + note.header_name + "\n";
    for (const std::string& name : note.dropped) text += "-" + name + "\n";
    return text;
}

std::optional<commit_note> read_note(const std::string& path) {
    platform::file_handle file = platform::file_handle::adopt(platform::open_regular_file(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    char bytes[8192];
    const std::string text(bytes, std::fread(bytes, 1, sizeof bytes, file.get()));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (lines.size() < 2) return std::nullopt;
    commit_note note{lines[0], lines[1], {}};
    for (size_t i = 2; i < lines.size(); ++i)
        if (lines[i].size() > 1 && lines[i][0] == '-') note.dropped.push_back(lines[i].substr(1));
    // Only names of results in this folder: nothing of the note may lead elsewhere.
    auto own_name = [](const std::string& name) {
        return starts_with(name, own_prefix) && name.find_first_of("/\\") == std::string::npos;
    };
    if (platform::temporary_token("x." + note.token + ".tmp") != note.token || !own_name(note.header_name) ||
        !ends_with(note.header_name, ".txt"))
        return std::nullopt;
    for (const std::string& name : note.dropped)
        if (!own_name(name)) return std::nullopt;
    return note;
}

// What the commit note of the folder names, when its writer was killed among its renames: the
// set is put in place (or removed when it is not complete) and the note goes. The lock is held
// exclusively. false when the set could not be put in place.
bool finish_noted_commit(const std::string& folder) {
    const std::string note_path = folder + commit_note_name;
    if (platform::regular_file_size(note_path.c_str()) < 0) return true;
    bool finished = true;
    if (const std::optional<commit_note> note = read_note(note_path)) {
        const std::string header = folder + note->header_name;
        const std::string temporary = platform::temporary_name(header, note->token);
        if (platform::regular_file_size(temporary.c_str()) >= 0) {
            if (complete_set(header, note->token))
                finished = finish_set(header, note->token, note->dropped);
            else
                remove_set(header, note->token);
        }
        if (finished) platform::flush_folder(folder.c_str());
    }
    return finished && platform::remove_file(note_path.c_str());
}

// Leftovers of earlier versions of the controller: temporaries "NAME.p<pid>.tmp", movie
// temporaries "NAME.tmp.EXT" and the host's "NAME.tmp.p<pid>.tmp.EXT", and the empty lock file
// of each frame "NAME.lock".
bool earlier_leftover(const std::string& folder, const std::string& name) {
    auto pid_mark_at = [&](size_t at) { // ".p<digits>.tmp" at at
        if (name.compare(at, 2, ".p") != 0) return false;
        size_t i = at + 2;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
        return i > at + 2 && name.compare(i, 4, ".tmp") == 0 && (i + 4 == name.size() || name[i + 4] == '.');
    };
    for (size_t at = name.find(".p"); at != std::string::npos; at = name.find(".p", at + 1))
        if (pid_mark_at(at)) return true;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= 4 && name.compare(dot - 4, 4, ".tmp") == 0) return true;
    if (ends_with(name, ".lock") && name != folder_lock_name)
        return platform::regular_file_size((folder + name).c_str()) == 0;
    return false;
}

} // namespace

std::string folder_of(const std::string& path) {
    const char* separator = platform::last_separator(path.c_str());
    return separator ? path.substr(0, static_cast<size_t>(separator - path.c_str()) + 1) : std::string();
}

staged_result::staged_result(const std::string& header, spare_files* spares)
    : header_(header), spares_(spares), folder_(folder_of(header)) {}

staged_result::~staged_result() {
    if (!token_.empty() && !keep_temporaries_) {
        for (const file& f : files_) remove_quietly(f.temporary);
        if (header_staged_) remove_quietly(platform::temporary_name(header_, token_));
    }
    if (lock_ && !token_.empty()) lock_->withdraw(token_);
}

bool staged_result::fits() const {
    // The companions are made from the header's first 255 characters (the naming rule).
    bool fit = !header_.empty() && !folder_.empty() && header_.size() <= 255;
    const std::string token = std::string(platform::process_token()) + "r00000000";
    std::vector<std::string> paths = companions_of(header_);
    paths.push_back(header_);
    for (const std::string& path : paths)
        if (platform::temporary_name(path, token).size() > longest_path) fit = false;
    if (!fit)
        platform::note_file_failure(header_, tr(japanese_texts(), "the names of its files do not fit the path limit",
                                                "そのファイル名がパスの長さの上限に収まりません"));
    return fit;
}

bool announce_writer(folder_lock& lock, const std::string& token) {
    if (!lock.is_open()) {
        platform::note_file_failure(lock.folder() + folder_lock_name,
                                    tr(japanese_texts(), "no lock file of its own can be made there",
                                       "専用のロックファイルを作成できません"));
        return false;
    }
    if (!lock.announce(token)) {
        platform::note_file_failure(lock.folder() + folder_lock_name, "lock not taken");
        return false;
    }
    return true;
}

bool staged_result::begin() {
    if (!fits()) return false;
    lock_ = std::make_unique<folder_lock>(folder_);
    const std::string token = platform::new_write_token();
    if (!announce_writer(*lock_, token)) return false;
    token_ = token;
    return true;
}

std::string staged_result::stage(const std::string& final_path, int failure_code, bool flush_at_commit) {
    files_.push_back(file{final_path, platform::temporary_name(final_path, token_), failure_code, flush_at_commit});
    return files_.back().temporary;
}

platform::file_handle staged_result::create(const std::string& final_path, int failure_code, bool flush_at_commit,
                                            long long size) {
    const std::string temporary = stage(final_path, failure_code, flush_at_commit);
    files_.back().recycled = spares_ != nullptr;
    if (spares_)
        if (platform::file_handle spare = spares_->take(final_path, temporary, size)) return spare;
    return platform::file_handle(temporary.c_str(), "wbx");
}

void staged_result::drop(const std::string& final_path) {
    std::erase_if(files_, [&](const file& f) {
        if (f.final_path != final_path) return false;
        remove_quietly(f.temporary);
        return true;
    });
    dropped_.push_back(name_of(final_path));
}

int staged_result::commit(const std::string& header_text, int header_failure_code) {
    if (token_.empty()) return header_failure_code;
    for (const file& f : files_)
        if (f.flush_at_commit && !platform::flush_to_disk(f.temporary.c_str())) return f.failure_code;

    // The header's temporary, flushed after every other file, marks the set complete.
    const std::string header_temporary = platform::temporary_name(header_, token_);
    {
        platform::file_handle out(header_temporary.c_str(), "wx");
        if (!out) return header_failure_code;
        header_staged_ = true;
        const bool written = platform::write_file(out.get(), header_text.data(), header_text.size());
        if (!out.close() || !written) return header_failure_code;
    }

    if (!lock_->hold(true)) return header_failure_code;
    finish_noted_commit(folder_);
    commit_note note{token_, name_of(header_), dropped_};
    const std::string note_path = folder_ + commit_note_name;
    {
        // Only this process's next lock holders read it: it need not reach the disk.
        platform::file_handle out(note_path.c_str(), "wbx");
        const std::string text = note_text(note);
        const bool written = out && platform::write_file(out.get(), text.data(), text.size());
        if (!out.close(false) || !written) {
            platform::remove_file(note_path.c_str());
            lock_->release();
            return header_failure_code;
        }
    }
    // The files replaced keep a spare name each, their only one once the renames are done; the
    // spares are handed over once the folder's flush made the renames durable, else removed.
    struct new_spares {
        spare_files* spares;
        std::vector<std::pair<std::string, std::string>> made; // the file replaced, its spare
        bool durable = false;
        ~new_spares() {
            for (const auto& [final_path, spare] : made) spares->replaced(final_path, spare, durable);
        }
    } replaced{spares_, {}};
    for (const file& f : files_) {
        if (f.recycled)
            if (std::string spare = spares_->link_before_replacing(f.final_path); !spare.empty())
                replaced.made.emplace_back(f.final_path, std::move(spare));
        if (put_in_place(f.temporary, f.final_path)) continue;
        // Files of the new result are in place beside the old header: the set stays, noted, for
        // the next holder of the lock to finish.
        keep_temporaries_ = true;
        lock_->release();
        return f.failure_code;
    }
    for (const std::string& name : dropped_) remove_quietly(folder_ + name);
    if (!put_in_place(header_temporary, header_)) {
        keep_temporaries_ = true;
        lock_->release();
        return header_failure_code;
    }
    files_.clear();
    header_staged_ = false;
    const bool flushed = platform::flush_folder(folder_.c_str());
    replaced.durable = flushed;
    platform::remove_file(note_path.c_str());
    lock_->release();
    return flushed ? 0 : header_failure_code;
}

result_read_lock::result_read_lock(const std::string& header) : lock_(folder_of(header)) {
    if (!lock_.is_open() || !lock_.hold(false)) return;
    if (platform::regular_file_size((lock_.folder() + commit_note_name).c_str()) < 0) return;
    if (lock_.hold(true)) finish_noted_commit(lock_.folder());
    lock_.hold(false);
}

bool remove_result(const std::string& header) {
    const std::string folder = folder_of(header);
    if (folder.empty()) return false;
    folder_lock lock(folder);
    if (!lock.is_open() || !lock.hold(true)) return false;
    finish_noted_commit(folder);
    const bool removed = platform::remove_file(header.c_str());
    if (removed)
        for (const std::string& path : companions_of(header)) remove_quietly(path);
    platform::flush_folder(folder.c_str());
    lock.release();
    return removed;
}

void clean_interrupted_results(const char* folder_text) {
    if (!folder_text || !folder_text[0]) return;
    const std::string folder(folder_text);
    folder_lock lock(folder);
    // Another process's lock: the next pass cleans up.
    if (!lock.is_open() || !lock.hold(true, true)) return;
    finish_noted_commit(folder);

    struct temporary_set {
        std::vector<std::string> names;
        std::string header; // the header's final name, when its temporary is among them
    };
    std::map<std::string, temporary_set> sets;
    std::vector<std::string> earlier, dead_spares;
    platform::for_each_entry(folder.c_str(), [&](const char* entry_name, bool is_folder) {
        const std::string name(entry_name);
        if (is_folder || !starts_with(name, own_prefix)) return;
        // A spare is never part of a set: it holds a replaced file's old bytes.
        if (const std::string spare = spare_token(name); !spare.empty()) {
            if (!lock.alive(spare)) dead_spares.push_back(name);
            return;
        }
        std::string final_name;
        const std::string token = platform::temporary_token(name, &final_name);
        if (token.empty()) {
            if (earlier_leftover(folder, name)) earlier.push_back(name);
            return;
        }
        temporary_set& set = sets[token];
        set.names.push_back(name);
        if (ends_with(final_name, ".txt") && platform::temporary_name(final_name, token) == name) set.header = final_name;
    });

    bool renamed = false;
    for (const auto& [token, set] : sets) {
        if (lock.alive(token)) continue;
        if (!set.header.empty() && complete_set(folder + set.header, token))
            renamed = finish_set(folder + set.header, token, {}) || renamed;
        for (const std::string& name : set.names)
            if (platform::regular_file_size((folder + name).c_str()) >= 0) remove_quietly(folder + name);
    }
    for (const std::string& name : earlier) remove_quietly(folder + name);
    for (const std::string& name : dead_spares) remove_quietly(folder + name);
    remove_dead_host_temporaries(folder, lock);
    if (renamed) platform::flush_folder(folder.c_str());
}

void remove_dead_temporaries(const std::string& folder, const std::string& file_name) {
    if (folder.empty() || file_name.empty()) return;
    folder_lock lock(folder);
    if (!lock.is_open()) return;
    std::vector<std::string> dead;
    platform::for_each_entry(folder.c_str(), [&](const char* entry_name, bool is_folder) {
        const std::string name(entry_name);
        std::string final_name;
        const std::string token = is_folder ? std::string() : platform::temporary_token(name, &final_name);
        if (!token.empty() && final_name == file_name && !lock.alive(token)) dead.push_back(name);
    });
    for (const std::string& name : dead) remove_quietly(folder + name);
}

} // namespace tolvex
