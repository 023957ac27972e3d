#pragma once
// Building the listing page: pure functions over values, so the page can be
// checked without sockets or a real folder.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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

// What a page shows: the share root, the folder listed (both resolved) and
// its entries, sorted.
struct FolderListing {
    std::filesystem::path root;
    std::filesystem::path current;
    std::vector<ListingEntry> entries;
};

// Reads the current folder (confined to the root, falling back to it) and
// sorts its entries. Every failure a page can meet happens here and throws,
// before anything of the page exists.
FolderListing read_listing(const std::string& shared_path, const std::string& current_path);

// The page is handed on in pieces of about this size as it is built, so a
// folder of 100,000 files never needs its page whole in memory.
inline constexpr std::size_t PAGE_PIECE_SIZE = 256 * 1024;
using PageSink = std::function<void(std::string_view piece)>;

// The whole HTML document, in order, to `sink`.
void write_listing_page(const FolderListing& listing, const PageSink& sink);

// The same document as one text.
std::string build_listing_page(const std::filesystem::path& root, const std::filesystem::path& current,
                               std::vector<ListingEntry> entries);

}  // namespace quillbay
