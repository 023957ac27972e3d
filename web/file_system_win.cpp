// The Win32 side of file_system.h: wide-character paths throughout, so that
// names in any script reach the file system intact.
#include <windows.h>

#include <atomic>
#include <random>
#include <string>

#include "file_system.h"

namespace quillbay {
namespace {

std::error_code error_code_of(DWORD error) {
    // Callers test for errc::file_exists; the other codes keep the system's
    // own number and wording.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return std::error_code(static_cast<int>(error), std::system_category());
}

[[noreturn]] void fail(const char* call, const std::filesystem::path& path, DWORD error) {
    throw std::filesystem::filesystem_error(call, path, error_code_of(error));
}

std::string random_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 1000000007);
}

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

constexpr std::intptr_t NO_HANDLE = -1;

}  // namespace

void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name,
    // in one step; a symbolic link or junction is moved as itself.
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) fail("rename", from, GetLastError());
}

TempFile::TempFile(const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = folder / (std::string(UPLOAD_TEMP_PREFIX) + random_suffix() + std::string(UPLOAD_TEMP_SUFFIX));
        // Not inheritable, so a child process started meanwhile holds no
        // handle that would keep the file from being moved or removed.
        HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(file);
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) fail("open", folder, error);
    }
    fail("open", folder, ERROR_FILE_EXISTS);
}

TempFile::~TempFile() {
    close_handle();
    if (!published_) DeleteFileW(path_.c_str());
}

void TempFile::close_handle() noexcept {
    if (handle_ != NO_HANDLE) CloseHandle(handle_of(handle_));
    handle_ = NO_HANDLE;
}

void TempFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data(), chunk, &written, nullptr)) fail("write", path_, GetLastError());
        bytes.remove_prefix(written);
    }
}

bool TempFile::publish_as(const std::filesystem::path& final_path) {
    if (handle_ != NO_HANDLE) {
        const BOOL closed = CloseHandle(handle_of(handle_));
        handle_ = NO_HANDLE;
        if (!closed) fail("close", path_, GetLastError());
    }
    try {
        rename_no_replace(path_, final_path);
    } catch (const std::filesystem::filesystem_error& error) {
        if (error.code() == std::errc::file_exists) return false;
        throw;
    }
    published_ = true;
    return true;
}

}  // namespace quillbay
