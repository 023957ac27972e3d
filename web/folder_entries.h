#pragma once
// Reading one folder's entries with their status, links followed. The
// platform calls live in folder_entries_posix.cpp / folder_entries_win.cpp:
// on POSIX each entry is looked up relative to the open folder, which spares
// the kernel a walk of the whole path for every one of a huge folder's files,
// and the lookups of a large folder are shared among a few threads.
#include <filesystem>
#include <functional>
#include <string>

#include "file_status.h"

namespace quillbay {

// Calls `visit` with each entry's name (UTF-8 on Windows, the file system's
// bytes elsewhere) and status, "." and ".." left out, in the folder's order.
// Throws std::filesystem::filesystem_error naming the folder or the entry
// whose status cannot be read.
void for_each_folder_entry(const std::filesystem::path& folder,
                           const std::function<void(std::string name, const FileStatus& status)>& visit);

}  // namespace quillbay
