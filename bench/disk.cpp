/*
 * Describes the file system a folder lies on as one line of text. On Windows the answer is a fixed
 * sentence. Elsewhere disk_of scans /proc/self/mountinfo for the mount that best fits the folder,
 * decoding its fields and merging its options with the helpers above it, and adds whether ext3 or
 * ext4 has a journal. When no mount fits, the type comes from statfs alone, without options.
 */
#include "disk.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

namespace bench {

#if defined(_WIN32)

std::string disk_of(const std::filesystem::path&) {
    return "not known (Wine does not show the file system under its drives; bench/run.sh passes it with --disk)";
}

#else

namespace {

// The file system statfs names by its magic number, for a folder whose mount is not listed.
std::string statfs_type(const std::filesystem::path& folder) {
    struct statfs s {};
    if (::statfs(folder.c_str(), &s) != 0) return "unknown";
    // The type of f_type differs between platforms; the cast lets it compare with constants above
    // the signed 32-bit range, such as 0x9123683E.
    switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    case 0x6969: return "nfs";
    case 0x65735546: return "fuse";
    case 0x2011BAB0: return "exfat";
    case 0x5346544E: return "ntfs";
    case 0x4D44: return "vfat";
    case 0xF2F52010: return "f2fs";
    case 0x2FC12FC1: return "zfs";
    default: {
        std::ostringstream hex;
        hex << "file system 0x" << std::hex << static_cast<unsigned long>(s.f_type);
        return hex.str();
    }
    }
}

// mountinfo writes blanks and a few other characters as \ooo.
std::string unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash, and all be octal digits, or it is kept as it
        // stands. "my\040disk" becomes "my disk".
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string octal = field.substr(i + 1, 3);
            if (octal.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(octal, nullptr, 8));
                // With the loop's own step this passes all four characters of the escape.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool under(const std::string& path, const std::string& mount_point) {
    // The root needs its own case: the test below looks for a slash after the mount point, and "/"
    // already ends in one.
    if (mount_point == "/") return true;
    // The character after the prefix must be a slash or the end, so "/data" covers "/data/x" but
    // not "/database".
    return path.compare(0, mount_point.size(), mount_point) == 0 &&
           (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

// The mount's own options, then the file system's that it does not repeat.
std::string merged_options(const std::string& mount, const std::string& super) {
    // Options are compared as whole texts and keep their order: "rw,relatime" with "rw,discard"
    // gives "rw, relatime, discard".
    std::vector<std::string> all;
    for (const std::string& list : {mount, super}) {
        std::istringstream in(list);
        std::string option;
        while (std::getline(in, option, ','))
            if (!option.empty() && std::find(all.begin(), all.end(), option) == all.end()) all.push_back(option);
    }
    std::string text;
    for (const std::string& option : all) text += (text.empty() ? "" : ", ") + option;
    return text;
}

// An ext3 or ext4 file system with a journal has a jbd2 entry named after its device.
bool has_journal(const std::string& source) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole source is
    // taken.
    const std::string device = source.substr(source.find_last_of('/') + 1);
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields an empty range instead of an exception,
    // and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/fs/jbd2", ec)) {
        const std::string name = entry.path().filename().string();
        // The dash is part of the match, so "sda1" finds "sda1-8" but not "sda10-8".
        if (name.compare(0, device.size() + 1, device + "-") == 0) return true;
    }
    return false;
}

} // namespace

std::string disk_of(const std::filesystem::path& folder) {
    std::error_code ec;
    // On failure the path is empty, which skips every mount below and leads to the statfs answer.
    const std::string path = std::filesystem::canonical(folder, ec).string();
    struct stat st {};
    const bool stated = ::stat(folder.c_str(), &st) == 0;
    // Written as mountinfo writes it, such as "8:1"; left empty when stat fails, so no mount
    // counts as the same device and depth alone decides.
    const std::string device =
        stated ? std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) : std::string();
    std::ifstream in("/proc/self/mountinfo");
    std::string line, best_point, best_type, best_source, best_options;
    bool best_same_device = false;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, options, field;
        if (!(fields >> id >> parent >> numbers >> root >> point >> options)) continue;
        // The number of optional fields varies, possibly none, so everything up to the lone dash
        // is skipped.
        while (fields >> field && field != "-") {
        }
        std::string type, source, super;
        fields >> type >> source >> super;
        point = unescaped(point);
        if (path.empty() || !under(path, point)) continue;
        const bool same_device = numbers == device;
        // The deepest mount the folder is under, one of its own device first.
        if ((same_device && !best_same_device) ||
            (same_device == best_same_device && point.size() >= best_point.size())) {
            best_same_device = same_device;
            best_point = point;
            best_type = type;
            best_source = unescaped(source);
            best_options = merged_options(options, super);
        }
    }
    if (best_type.empty()) return statfs_type(folder) + " (mount options not known)";
    std::string journal;
    if (best_type == "ext3" || best_type == "ext4") journal = has_journal(best_source) ? "; journal" : "; no journal";
    return best_type + " (" + best_options + journal + ") " + best_source + " at " + best_point;
}

#endif

} // namespace bench
