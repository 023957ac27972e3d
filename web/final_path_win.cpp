#include <windows.h>

#include <optional>
#include <string>

#include "final_path.h"

namespace quillbay {
namespace fs = std::filesystem;
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Opens a file or folder without asking for any access to its content;
// FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened at all.
FileHandle open_for_query(const fs::path& path) {
    return FileHandle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The system's final path of an open file in drive-letter form, without the
// "\\?\" prefix; nothing when it has no such form (a volume without a letter).
std::optional<fs::path> final_path_of(HANDLE handle) {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) return fs::path(L"\\\\" + buffer.substr(8));
    if (buffer.rfind(L"\\\\?\\", 0) == 0) return fs::path(buffer.substr(4));
    return fs::path(buffer);
}

}  // namespace

fs::path resolve_final_path(const fs::path& absolute) {
    fs::path existing = absolute.lexically_normal();
    // A trailing separator leaves an empty last component.
    if (existing.has_relative_path() && existing.filename().empty()) existing = existing.parent_path();
    const fs::path normal = existing;
    fs::path rest;
    while (true) {
        const FileHandle handle = open_for_query(existing);
        if (handle.valid()) {
            const auto final_path = final_path_of(handle.get());
            if (!final_path) return normal;
            return rest.empty() ? *final_path : (*final_path / rest).lexically_normal();
        }
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            throw fs::filesystem_error("resolve", existing,
                                       std::error_code(static_cast<int>(error), std::system_category()));
        }
        // Missing, or a name the system cannot even parse: the part above
        // decides, and this name is folded in as text.
        if (!existing.has_relative_path()) return normal;
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
}

}  // namespace quillbay
