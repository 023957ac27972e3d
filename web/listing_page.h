#pragma once
// Building the listing page: pure functions over values, so the page can be
// checked without sockets or a real folder.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace quillbay {

// "1.2 KB": one decimal, units B to TB, the unit chosen before rounding.
std::string format_size(std::uint64_t size);

// The trail from the share root to the current folder; both resolved, the
// current folder already confined.
std::string get_breadcrumb(const std::filesystem::path& root, const std::filesystem::path& current);

struct ListingEntry {
    std::string name;  // UTF-8
    bool is_file = false;
    std::uint64_t size = 0;
    std::time_t modified = 0;
};

// Folders first, then files, each sorted by the Unicode lower case of the
// name, stable.
void sort_entries(std::vector<ListingEntry>& entries);

// The whole HTML document. Entries must already be sorted.
std::string build_listing_page(const std::filesystem::path& root, const std::filesystem::path& current,
                               const std::vector<ListingEntry>& entries);

// Reads the current folder (confined to the root, falling back to it) and
// builds the page. Throws on any failure; nothing partial is returned.
std::string render_listing(const std::string& shared_path, const std::string& current_path);

}  // namespace quillbay
