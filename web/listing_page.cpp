#include "listing_page.h"

#include "file_system.h"

#include <algorithm>
#include <cstdio>

#include "confinement.h"
#include "file_status.h"
#include "file_system.h"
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

// Fills placeholders that stand in the template in the given order. Each is
// searched for after the text inserted before it, so a file name that reads
// like a placeholder is never filled in.
std::string fill_template(std::string_view text,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    std::size_t reserve = text.size();
    for (const auto& value : values) reserve += value.second.size();
    out.reserve(reserve);
    for (const auto& [placeholder, value] : values) {
        const auto at = text.find(placeholder);
        if (at == std::string_view::npos) continue;
        out += text.substr(0, at);
        out += value;
        text.remove_prefix(at + placeholder.size());
    }
    out += text;
    return out;
}

std::string folder_row(const std::string& encoded_path, const std::string& label, const std::string& modified) {
    return "                <tr><td><span class=\"dir-link\" onclick=\"openDir('" + encoded_path + "')\">" + label +
           "</span></td><td>-</td><td>" + modified + "</td><td></td></tr>\n";
}

std::string file_row(const ListingEntry& entry, const std::string& encoded_folder) {
    const std::string args = "('" + url_encode(entry.name) + "', '" + encoded_folder + "')";
    return "                <tr><td>📄 " + html_escape(entry.name) + "</td><td>" + format_size(entry.size) +
           "</td><td>" + format_local_minutes(entry.modified) +
           "</td><td class=\"action-buttons\">"
           "<button class=\"action-btn download-btn\" onclick=\"downloadFile" + args + "\">下载</button>"
           "<button class=\"action-btn rename-btn\" onclick=\"renameFile" + args + "\">重命名</button>"
           "<button class=\"action-btn delete-btn\" onclick=\"deleteFile" + args + "\">删除</button></td></tr>\n";
}

}  // namespace

std::string format_size(std::uint64_t size) {
    static constexpr const char* UNITS[] = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(size);
    char text[64];
    for (const char* unit : UNITS) {
        if (value < 1024.0) {
            std::snprintf(text, sizeof text, "%.1f %s", value, unit);
            return text;
        }
        value /= 1024.0;
    }
    std::snprintf(text, sizeof text, "%.1f TB", value);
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

void sort_entries(std::vector<ListingEntry>& entries) {
    struct Keyed {
        std::u32string key;
        ListingEntry* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) keyed.push_back({unicode_lower(utf8_decode_lossy(entry.name)), &entry});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.entry->is_file != b.entry->is_file) return !a.entry->is_file;
        return a.key < b.key;
    });
    std::vector<ListingEntry> sorted;
    sorted.reserve(entries.size());
    for (auto& item : keyed) sorted.push_back(std::move(*item.entry));
    entries = std::move(sorted);
}

std::string build_listing_page(const fs::path& root, const fs::path& current,
                               const std::vector<ListingEntry>& entries) {
    const std::string encoded_current = url_encode(path_to_utf8(current));
    std::string rows;
    rows.reserve(entries.size() * 600 + 256);
    if (current != root)
        rows += folder_row(url_encode(path_to_utf8(current.parent_path())), "📁 .. (返回上级)", "-");
    for (const auto& entry : entries) {
        if (entry.is_file)
            rows += file_row(entry, encoded_current);
        else
            rows += folder_row(url_encode(path_to_utf8(current / path_from_utf8(entry.name))),
                               "📁 " + html_escape(entry.name), format_local_minutes(entry.modified));
    }
    const std::string script = fill_template(page::SCRIPT_JS, {{"{{CURRENT_PATH}}", encoded_current}});
    const std::string breadcrumb = get_breadcrumb(root, current);
    return fill_template(page::PAGE_HTML, {{"{{STYLE}}", page::STYLE_CSS},
                                           {"{{BREADCRUMB}}", breadcrumb},
                                           {"{{ROWS}}", rows},
                                           {"{{SCRIPT}}", script}});
}

std::string render_listing(const std::string& shared_path, const std::string& current_path) {
    const fs::path root = resolve_path(path_from_utf8(shared_path));
    fs::path current = resolve_path(path_from_utf8(current_path));
    if (!is_within(root, current)) current = root;

    std::vector<ListingEntry> entries;
    for (const auto& item : fs::directory_iterator(current)) {
        const auto name_native = item.path().filename();
        const std::string name = path_to_utf8(name_native);
        // An upload still arriving is not a file anyone should open yet.
        if (is_upload_temp_name(name)) continue;
        if (!is_valid_utf8(name))
            throw std::runtime_error("file name is not valid UTF-8: " + utf8_drop_invalid(name));
        const FileStatus status = status_following_links(item.path());
        entries.push_back({name, status.regular, status.size, status.modified});
    }
    sort_entries(entries);
    return build_listing_page(root, current, entries);
}

}  // namespace quillbay
