#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "folder_entries.h"

namespace quillbay {
namespace {

[[noreturn]] void fail(const char* call, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(call, path, std::error_code(error, std::generic_category()));
}

struct FolderCloser {
    void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

}  // namespace

void for_each_folder_entry(const std::filesystem::path& folder,
                           const std::function<void(std::string name, const FileStatus& status)>& visit) {
    const std::unique_ptr<DIR, FolderCloser> stream(::opendir(folder.c_str()));
    if (!stream) fail("opendir", folder, errno);
    const int folder_fd = ::dirfd(stream.get());
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(stream.get());
        if (!item) {
            if (errno != 0) fail("readdir", folder, errno);
            return;
        }
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat info {};
        if (::fstatat(folder_fd, name, &info, 0) != 0) fail("stat", folder / name, errno);
        FileStatus status;
        status.regular = S_ISREG(info.st_mode);
        status.directory = S_ISDIR(info.st_mode);
        status.size = static_cast<std::uint64_t>(info.st_size);
        status.modified = info.st_mtime;
        visit(std::string(name), status);
    }
}

}  // namespace quillbay
