#pragma once
// The rule that keeps every request inside the shared folder.
#include <filesystem>

namespace quillbay {

// Made absolute (against the working folder) and resolved: ".", ".." and
// links followed for the part that exists, the rest folded lexically.
// Throws std::filesystem::filesystem_error when the file system refuses.
std::filesystem::path resolve_path(const std::filesystem::path& path);

// Whether `candidate` is `root` or lies beneath it, compared by whole
// components; both must already be resolved. Letter case is ignored where the
// platform's file names ignore it.
bool is_within(const std::filesystem::path& root, const std::filesystem::path& candidate);
bool is_within(const std::filesystem::path& root, const std::filesystem::path& candidate, bool ignore_case);

}  // namespace quillbay
