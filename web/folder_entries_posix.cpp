#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "folder_entries.h"

namespace quillbay {
namespace {

[[noreturn]] void fail(const char* call, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(call, path, std::error_code(error, std::generic_category()));
}

struct FolderCloser {
    void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

// A folder this large has its entries looked up by several threads: each
// lookup is a system call that waits on the kernel alone, and a huge
// folder's page waits for all of them before its first byte.
constexpr std::size_t SHARED_LOOKUP_MIN_ENTRIES = 1024;
constexpr unsigned MAX_LOOKUP_THREADS = 4;

struct LookedUp {
    int error = 0;  // errno of a failed lookup
    FileStatus status;
};

void look_up(int folder_fd, const std::vector<std::string>& names, std::vector<LookedUp>& results,
             std::size_t begin, std::size_t end) noexcept {
    for (std::size_t i = begin; i < end; ++i) {
        struct stat info {};
        if (::fstatat(folder_fd, names[i].c_str(), &info, 0) != 0) {
            results[i].error = errno;
            continue;
        }
        FileStatus& status = results[i].status;
        status.regular = S_ISREG(info.st_mode);
        status.directory = S_ISDIR(info.st_mode);
        status.size = static_cast<std::uint64_t>(info.st_size);
        status.modified = info.st_mtime;
    }
}

std::vector<LookedUp> look_up_all(int folder_fd, const std::vector<std::string>& names) {
    std::vector<LookedUp> results(names.size());
    const unsigned threads =
        names.size() < SHARED_LOOKUP_MIN_ENTRIES
            ? 1
            : std::clamp(std::thread::hardware_concurrency(), 1u, MAX_LOOKUP_THREADS);
    const std::size_t share = (names.size() + threads - 1) / threads;
    std::vector<std::jthread> helpers;
    std::size_t begin = share;  // this thread takes the first share itself
    for (unsigned t = 1; t < threads && begin < names.size(); ++t, begin += share) {
        const std::size_t end = std::min(names.size(), begin + share);
        try {
            helpers.emplace_back([&, begin, end] { look_up(folder_fd, names, results, begin, end); });
        } catch (const std::system_error&) {
            look_up(folder_fd, names, results, begin, end);  // no thread to be had: do it here
        }
    }
    look_up(folder_fd, names, results, 0, std::min(share, names.size()));
    // Joined before `results` is handed on: a move out of it must not race
    // with a helper still writing.
    for (auto& helper : helpers) helper.join();
    return results;
}

}  // namespace

void for_each_folder_entry(const std::filesystem::path& folder,
                           const std::function<void(std::string name, const FileStatus& status)>& visit) {
    const std::unique_ptr<DIR, FolderCloser> stream(::opendir(folder.c_str()));
    if (!stream) fail("opendir", folder, errno);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(stream.get());
        if (!item) {
            if (errno != 0) fail("readdir", folder, errno);
            break;
        }
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        names.emplace_back(name);
    }
    const std::vector<LookedUp> looked_up = look_up_all(::dirfd(stream.get()), names);
    // In the folder's order, so that a failure names the first entry at fault.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (looked_up[i].error != 0) fail("stat", folder / names[i], looked_up[i].error);
        visit(std::move(names[i]), looked_up[i].status);
    }
}

}  // namespace quillbay
