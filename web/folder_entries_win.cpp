/*
 * Lists a folder with the library's iterator and one status call per entry, converting names to
 * UTF-8.
 */
#include "folder_entries.h"

#include "path_text.h"

namespace quillbay {

void for_each_folder_entry(const std::filesystem::path& folder,
                           const std::function<void(std::string name, const FileStatus& status)>& visit) {
    for (const auto& item : std::filesystem::directory_iterator(folder))
        visit(path_to_utf8(item.path().filename()), status_following_links(item.path()));
}

}  // namespace quillbay
