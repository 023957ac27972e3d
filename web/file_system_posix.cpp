/*
 * The POSIX side of the no-replace rename and of TempFile. The constructor creates a file under a
 * random hidden name in the target folder, and write fills it. publish_as closes the file and
 * moves it to its final name with rename_no_replace, returning false instead of replacing an
 * existing file. The destructor removes any file that was never published.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

#include "file_system.h"

namespace quillbay {
namespace {

[[noreturn]] void fail(const char* call, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(call, path, std::error_code(error, std::generic_category()));
}

std::string random_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Process id, shared counter and random number keep names apart across processes and threads.
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random() % 1000000007);
}

}  // namespace

void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL or ENOSYS mean the flag is unsupported, so the code falls back to linking.
    if (errno != EINVAL && errno != ENOSYS) fail("rename", from, errno);
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing
    // name, so nothing is ever replaced.
    if (::link(from.c_str(), to.c_str()) != 0) fail("rename", from, errno);
    ::unlink(from.c_str());
}

TempFile::TempFile(const std::filesystem::path& folder) {
    // Only a name collision (EEXIST) retries. After 100 collisions, construction fails with
    // EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = folder / (std::string(UPLOAD_TEMP_PREFIX) + random_suffix() + std::string(UPLOAD_TEMP_SUFFIX));
        // Created like any new file of the user's: the umask decides.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            handle_ = fd;
            return;
        }
        if (errno != EEXIST) fail("open", folder, errno);
    }
    fail("open", folder, EEXIST);
}

TempFile::~TempFile() {
    close_handle();
    // An unpublished file, including one whose publish_as returned false, is removed here.
    if (!published_) ::unlink(path_.c_str());
}

void TempFile::close_handle() noexcept {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

void TempFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write is retried; partial writes advance by the bytes written.
            if (errno == EINTR) continue;
            fail("write", path_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool TempFile::publish_as(const std::filesystem::path& final_path) {
    if (handle_ >= 0) {
        const int result = ::close(static_cast<int>(handle_));
        handle_ = -1;
        // A failing close is reported, since it can report data that was not written.
        if (result != 0) fail("close", path_, errno);
    }
    try {
        rename_no_replace(path_, final_path);
    } catch (const std::filesystem::filesystem_error& error) {
        // The name is taken, so the file stays temporary for the destructor to remove.
        if (error.code() == std::errc::file_exists) return false;
        throw;
    }
    published_ = true;
    return true;
}

}  // namespace quillbay
