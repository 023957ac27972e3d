#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// content when the test ends.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as UTF-8 text, the way the server is handed share roots.
    std::string text() const;
    // Creates a file (and the folders above it) with the given bytes;
    // `relative` is UTF-8.
    std::filesystem::path write(std::string_view relative, std::string_view bytes = {}) const;
    std::filesystem::path make_folder(std::string_view relative) const;
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // Names in the folder (UTF-8), sorted.
    std::vector<std::string> names(std::string_view relative = {}) const;

private:
    std::filesystem::path path_;
};

}  // namespace quillbay::testing
