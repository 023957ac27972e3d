/*
 * Gives each test its own folder under the system temporary directory and removes it, with
 * everything in it, when the object is destroyed. All reads and writes take paths relative to that
 * folder as UTF-8 text, converted with path_from_utf8 and path_to_utf8.
 */
#include "temp_folder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "web/path_text.h"

namespace quillbay::testing {

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A random number plus a process-wide counter keeps names apart across processes and
        // across objects made at the same time.
        auto candidate = base / ("quillbay-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        // create_directory returns false when the name already exists, so a clash just tries
        // another name, up to 100 times.
        if (std::filesystem::create_directory(candidate)) {
            // Canonical, so the stored path has no links or relative parts and compares equal to
            // other fully resolved paths.
            path_ = std::filesystem::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Undo permission changes a test made so that removal can go through.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Links are skipped, so the permissions of targets outside the folder are not touched.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    // Every error goes into error, so the destructor never throws and a failed removal stays
    // silent.
    std::filesystem::remove_all(path_, error);
}

std::string TempFolder::text() const { return path_to_utf8(path_); }

std::filesystem::path TempFolder::write(std::string_view relative, std::string_view bytes) const {
    const auto target = path_ / path_from_utf8(relative);
    // Missing parent folders are created, so a single write can make a whole subtree.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file");
    return target;
}

std::filesystem::path TempFolder::make_folder(std::string_view relative) const {
    const auto target = path_ / path_from_utf8(relative);
    std::filesystem::create_directories(target);
    return target;
}

std::string TempFolder::read(std::string_view relative) const {
    std::ifstream in(path_ / path_from_utf8(relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempFolder::exists(std::string_view relative) const {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / path_from_utf8(relative), error));
}

std::vector<std::string> TempFolder::names(std::string_view relative) const {
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path_ / path_from_utf8(relative))) {
        result.push_back(path_to_utf8(entry.path().filename()));
    }
    // Sorted, so the result compares equal to a literal vector regardless of directory order;
    // hidden entries are included.
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace quillbay::testing
