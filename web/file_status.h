#pragma once
// One status call per entry, links followed: whether it exists, whether it is
// a regular file, its size and its time of last modification.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace quillbay {

struct FileStatus {
    bool regular = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::time_t modified = 0;
};

// Throws std::filesystem::filesystem_error when the status cannot be read
// (a link whose target is missing, an entry removed meanwhile, no access).
FileStatus status_following_links(const std::filesystem::path& path);

// "%Y-%m-%d %H:%M" in the server's local time zone; seconds are dropped.
std::string format_local_minutes(std::time_t when);

// A failure as the user reads it: the system's text and the path it concerns.
std::string describe_failure(const std::exception& failure);

}  // namespace quillbay
