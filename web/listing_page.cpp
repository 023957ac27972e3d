#include "listing_page.h"

#include <algorithm>
#include <cstdio>

#include "confinement.h"
#include "file_status.h"
#include "file_system.h"
#include "folder_entries.h"
#include "path_text.h"
#include "unicode.h"
#include "url.h"

namespace quillbay {
namespace page {
extern const std::string_view PAGE_HTML;
extern const std::string_view STYLE_CSS;
extern const std::string_view SCRIPT_JS;
}  // namespace page

namespace fs = std::filesystem;

namespace {

// Collects the page and hands it to the sink whenever a piece is full.
class PageWriter {
public:
    explicit PageWriter(const PageSink& sink) : sink_(sink) { text_.reserve(PAGE_PIECE_SIZE + 4096); }

    std::string& text() { return text_; }
    void piece_done() {
        if (text_.size() >= PAGE_PIECE_SIZE) flush();
    }
    void flush() {
        if (!text_.empty()) sink_(text_);
        text_.clear();
    }

private:
    const PageSink& sink_;
    std::string text_;
};

// Copies a template, calling `fill` in place of each placeholder in the order
// given. Each is searched for after the text before it, so nothing filled in
// (a file name that reads like a placeholder) is ever taken for one.
void write_template(std::string_view text, std::initializer_list<std::string_view> placeholders, PageWriter& out,
                    const std::function<void(std::size_t index)>& fill) {
    std::size_t index = 0;
    for (const auto placeholder : placeholders) {
        const auto at = text.find(placeholder);
        if (at != std::string_view::npos) {
            out.text() += text.substr(0, at);
            fill(index);
            text.remove_prefix(at + placeholder.size());
        }
        ++index;
    }
    out.text() += text;
}

void write_folder_row(std::string& out, std::string_view encoded_path, std::string_view label_html,
                      std::string_view modified) {
    out += "                <tr><td><span class=\"dir-link\" onclick=\"openDir('";
    out += encoded_path;
    out += "')\">";
    out += label_html;
    out += "</span></td><td>-</td><td>";
    out += modified;
    out += "</td><td></td></tr>\n";
}

// `encoded_name`: room for the name's URL form, kept from row to row.
void write_file_row(std::string& out, const ListingEntry& entry, std::string_view encoded_folder,
                    std::string& encoded_name) {
    out += "                <tr><td>📄 ";
    append_html_escaped(out, entry.name);
    out += "</td><td>";
    out += format_size(entry.size);
    out += "</td><td>";
    out += format_local_minutes(entry.modified);
    out += "</td><td class=\"action-buttons\">";
    static constexpr std::pair<std::string_view, std::string_view> BUTTONS[] = {
        {"download-btn\" onclick=\"downloadFile", "下载"},
        {"rename-btn\" onclick=\"renameFile", "重命名"},
        {"delete-btn\" onclick=\"deleteFile", "删除"},
    };
    encoded_name.clear();
    append_url_encoded(encoded_name, entry.name);
    for (const auto& [kind, label] : BUTTONS) {
        out += "<button class=\"action-btn ";
        out += kind;
        out += "('";
        out += encoded_name;
        out += "', '";
        out += encoded_folder;
        out += "')\">";
        out += label;
        out += "</button>";
    }
    out += "</td></tr>\n";
}

void write_rows(const FolderListing& listing, std::string_view encoded_current, PageWriter& out) {
    const auto& current = listing.current;
    if (current != listing.root)
        write_folder_row(out.text(), url_encode(path_to_utf8(current.parent_path())), "📁 .. (返回上级)", "-");
    std::string label;
    std::string encoded_name;
    for (const auto& entry : listing.entries) {
        if (entry.is_file) {
            write_file_row(out.text(), entry, encoded_current, encoded_name);
        } else {
            label = "📁 ";
            append_html_escaped(label, entry.name);
            write_folder_row(out.text(), url_encode(path_to_utf8(current / path_from_utf8(entry.name))), label,
                             format_local_minutes(entry.modified));
        }
        out.piece_done();
    }
}

}  // namespace

std::string format_size(std::uint64_t size) {
    static constexpr const char* UNITS[] = {"B", "KB", "MB", "GB", "TB"};
    // Below 2^53 bytes the size and each division by 1024 are exact in a
    // double, so "%.1f" of it is the exact quotient rounded half to even;
    // integer arithmetic gives that without a trip through printf for every
    // row of a huge folder.
    if (size < (std::uint64_t{1} << 53)) {
        std::size_t unit = 0;
        while (unit < 4 && size >= (std::uint64_t{1} << (10 * (unit + 1)))) ++unit;
        const unsigned shift = 10 * static_cast<unsigned>(unit);
        const std::uint64_t whole = size >> shift;
        const std::uint64_t rest = size - (whole << shift);
        // Tenths and the remainder beyond them, in units of 2^-shift.
        std::uint64_t tenths = whole * 10 + ((rest * 10) >> shift);
        const std::uint64_t beyond = (rest * 10) & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = shift == 0 ? 1 : std::uint64_t{1} << (shift - 1);
        if (shift != 0 && (beyond > half || (beyond == half && tenths % 2 == 1))) ++tenths;
        // Rounding up to 1024.0 stays in the smaller unit, as printf would.
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + UNITS[unit];
    }
    double value = static_cast<double>(size);
    char text[64];
    for (const char* unit : UNITS) {
        if (value < 1024.0 || unit == UNITS[4]) {
            std::snprintf(text, sizeof text, "%.1f %s", value, unit);
            return text;
        }
        value /= 1024.0;
    }
    return text;
}

std::string get_breadcrumb(const fs::path& root, const fs::path& current) {
    std::string trail = "<a href=\"/dir?path=" + url_encode(path_to_utf8(root)) + "\">根目录</a>";
    if (current == root) return trail;
    fs::path walked = root;
    for (const auto& component : current.lexically_relative(root)) {
        if (component.empty() || component == ".") continue;
        walked /= component;
        trail += "<span>/</span><a href=\"/dir?path=" + url_encode(path_to_utf8(walked)) + "\">" +
                 html_escape(path_to_utf8(component)) + "</a>";
    }
    return trail;
}

namespace {

// The lower case of a name as UTF-8. UTF-8 keeps the order of code points
// byte for byte, so keys compare as plain bytes; plain ASCII names, the most
// common, skip the decoding altogether.
std::string sort_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) return utf8_encode(unicode_lower(utf8_decode_lossy(name)));
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return key;
}

}  // namespace

void sort_entries(std::vector<ListingEntry>& entries) {
    struct Keyed {
        bool is_file;
        std::string key;
        ListingEntry* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) keyed.push_back({entry.is_file, sort_key(entry.name), &entry});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.is_file != b.is_file) return !a.is_file;
        return a.key < b.key;
    });
    std::vector<ListingEntry> sorted;
    sorted.reserve(entries.size());
    for (auto& item : keyed) sorted.push_back(std::move(*item.entry));
    entries = std::move(sorted);
}

void write_listing_page(const FolderListing& listing, const PageSink& sink) {
    const std::string encoded_current = url_encode(path_to_utf8(listing.current));
    PageWriter out(sink);
    write_template(page::PAGE_HTML, {"{{STYLE}}", "{{BREADCRUMB}}", "{{ROWS}}", "{{SCRIPT}}"}, out,
                   [&](std::size_t index) {
                       switch (index) {
                           case 0: out.text() += page::STYLE_CSS; break;
                           case 1: out.text() += get_breadcrumb(listing.root, listing.current); break;
                           case 2: write_rows(listing, encoded_current, out); break;
                           default:
                               write_template(page::SCRIPT_JS, {"{{CURRENT_PATH}}"}, out,
                                              [&](std::size_t) { out.text() += encoded_current; });
                       }
                   });
    out.flush();
}

std::string build_listing_page(const fs::path& root, const fs::path& current, std::vector<ListingEntry> entries) {
    std::string page;
    write_listing_page({root, current, std::move(entries)}, [&](std::string_view piece) { page += piece; });
    return page;
}

FolderListing read_listing(const std::string& shared_path, const std::string& current_path) {
    FolderListing listing;
    listing.root = resolve_path(path_from_utf8(shared_path));
    listing.current = current_path == shared_path ? listing.root : resolve_path(path_from_utf8(current_path));
    if (!is_within(listing.root, listing.current)) listing.current = listing.root;

    for_each_folder_entry(listing.current, [&](std::string name, const FileStatus& status) {
        // An upload still arriving is not a file anyone should open yet.
        if (is_upload_temp_name(name)) return;
        if (!is_valid_utf8(name))
            throw std::runtime_error("file name is not valid UTF-8: " + utf8_drop_invalid(name));
        listing.entries.push_back({std::move(name), status.regular, status.size, status.modified});
    });
    sort_entries(listing.entries);
    return listing;
}

}  // namespace quillbay
