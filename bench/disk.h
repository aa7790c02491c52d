// Which disk the benchmarks' work folder is on: its file system and mount options, for the
// table's header.
#pragma once
#include <filesystem>
#include <string>

namespace bench {

// "ext4 (rw,relatime,...; no journal) /dev/vda at /" natively (statfs and the folder's mount in
// /proc/self/mountinfo); under Wine, which shows neither, what run.sh passed with --disk, else a
// line that says so.
std::string disk_of(const std::filesystem::path& folder);

} // namespace bench
