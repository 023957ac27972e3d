#include "file_status.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "path_text.h"

namespace quillbay {

FileStatus status_following_links(const std::filesystem::path& path) {
    FileStatus status;
#ifdef _WIN32
    struct _stat64 info {};
    if (::_wstat64(path.c_str(), &info) != 0)
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
#endif
        throw std::filesystem::filesystem_error("stat", path, std::error_code(errno, std::generic_category()));
    status.regular = (info.st_mode & S_IFMT) == S_IFREG;
    status.directory = (info.st_mode & S_IFMT) == S_IFDIR;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.modified = info.st_mtime;
    return status;
}

std::string format_local_minutes(std::time_t when) {
    // The files of a folder were often written within the same minute, and
    // converting to local time takes a process-wide lock: each thread keeps
    // its last answer. Only offsets of whole minutes keep local minutes
    // aligned with the clock's, so only those are kept.
    struct LastMinute {
        std::time_t minute = -1;
        std::string text;
    };
    thread_local LastMinute last;
    const std::time_t minute = when >= 0 ? when / 60 : -1;
    if (minute >= 0 && minute == last.minute) return last.text;

    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    if (minute >= 0 && local.tm_sec == when % 60) {
        last.minute = minute;
        last.text = text;
    } else {
        last.minute = -1;
    }
    return text;
}

std::string describe_failure(const std::exception& failure) {
    if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        std::string text = fs_error->code().message();
        if (!fs_error->path1().empty()) text += ": " + path_to_utf8(fs_error->path1());
        if (!fs_error->path2().empty()) text += " -> " + path_to_utf8(fs_error->path2());
        return text;
    }
    return failure.what();
}

}  // namespace quillbay
