#pragma once
// File operations that must never replace or half-write a file. The platform
// calls live in file_system_posix.cpp / file_system_win.cpp.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillbay {

// Moves `from` to `to` in one step of the file system, failing with
// errc::file_exists instead of replacing an existing `to`. A link is moved
// as a link.
void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Uploads in progress live under these hidden names until they are complete.
inline constexpr std::string_view UPLOAD_TEMP_PREFIX = ".quillbay-upload-";
inline constexpr std::string_view UPLOAD_TEMP_SUFFIX = ".part";

inline bool is_upload_temp_name(std::string_view name) {
    return name.size() >= UPLOAD_TEMP_PREFIX.size() + UPLOAD_TEMP_SUFFIX.size() &&
           name.substr(0, UPLOAD_TEMP_PREFIX.size()) == UPLOAD_TEMP_PREFIX &&
           name.substr(name.size() - UPLOAD_TEMP_SUFFIX.size()) == UPLOAD_TEMP_SUFFIX;
}

// A new file with a unique hidden name in a folder, removed again when it is
// destroyed unless it has been published under its final name.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path& folder);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(std::string_view bytes);
    // Closes the file and gives it the final name without replacing anything;
    // false when that name is taken (the file stays temporary).
    bool publish_as(const std::filesystem::path& final_path);
    const std::filesystem::path& path() const { return path_; }

private:
    void close_handle() noexcept;
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
    bool published_ = false;
};

}  // namespace quillbay
