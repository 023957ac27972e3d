#pragma once
// Paths travel through the server as UTF-8 text; these convert at the edge
// (wide strings on Windows, bytes elsewhere).
#include <filesystem>
#include <string>
#include <string_view>

namespace quillbay {

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Whether a path text names an existing file or folder; the empty text names
// the working folder.
inline bool path_text_exists(const std::string& text) {
    if (text.empty()) return true;
    std::error_code error;
    return std::filesystem::exists(path_from_utf8(text), error);
}

}  // namespace quillbay
