#pragma once
// Windows only: a path made absolute and resolved by the system itself.
// The C++ library follows no symbolic links or junctions on Windows, so the
// confinement rule asks the file system for the final path of the part that
// exists instead.
#include <filesystem>

namespace quillbay {

// `absolute` with "." and ".." folded as Windows folds them (by text, before
// the file system sees the path), its longest existing leading part replaced
// by the final path the system reports for it (links and junctions followed,
// letter case as stored), and the rest appended. Throws
// std::filesystem::filesystem_error when access to an existing part is denied.
std::filesystem::path resolve_final_path(const std::filesystem::path& absolute);

}  // namespace quillbay
