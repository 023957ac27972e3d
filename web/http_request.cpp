#include "http_request.h"

#include <algorithm>
#include <charconv>

namespace quillbay {
namespace {

// White space as the request line is split: ASCII blanks and controls that
// count as white space, plus the ISO-8859-1 ones (NEL, NBSP).
bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0;
}

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_space(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string_view strip_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HeadParse error(int code, std::string message) {
    HeadParse parse;
    parse.status = HeadStatus::error;
    parse.code = code;
    parse.message = std::move(message);
    return parse;
}

// Checks the words of the request line; fills method, target and version.
std::optional<HeadParse> check_request_line(std::string_view line, RequestHead& head) {
    const auto words = split_words(line);
    if (words.empty()) {
        HeadParse parse;
        parse.status = HeadStatus::silent;
        return parse;
    }
    if (words.size() == 3) {
        const std::string_view version = words[2];
        const auto dot = version.find('.');
        if (version.substr(0, 5) != "HTTP/" || dot == std::string_view::npos ||
            !all_digits(version.substr(5, dot - 5)) || !all_digits(version.substr(dot + 1)))
            return error(400, "Bad request version: " + std::string(version));
        if (std::stoll(std::string(version.substr(5, dot - 5))) >= 2)
            return error(505, "HTTP version not supported: " + std::string(version.substr(5)));
        head.method = words[0];
        head.target = words[1];
        head.version = version;
        return std::nullopt;
    }
    if (words.size() == 2) {
        if (words[0] != "GET") return error(400, "Bad old-style request type: " + std::string(words[0]));
        head.method = words[0];
        head.target = words[1];
        return std::nullopt;
    }
    return error(400, "Bad request syntax");
}

}  // namespace

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
               });
    };
    for (const auto& [key, value] : headers)
        if (same(key, name)) return value;
    return std::nullopt;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    value = value.substr(first, value.find_last_not_of(" \t") + 1 - first);
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return length;
}

HeadParse parse_request_head(std::string_view received, const ServerLimits& limits, bool at_eof) {
    HeadParse parse;
    std::size_t pos = 0;
    // Returns the next line (with its line end), or nothing when it has not
    // fully arrived. At the end of input the rest counts as the last line.
    auto next_line = [&](std::size_t max_length, bool& too_long) -> std::optional<std::string_view> {
        too_long = false;
        const auto lf = received.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? received.size() : lf + 1;
        // A line whose LF has not arrived yet is too long only when no line
        // end can still save it: its last byte may be the CR of a CR LF that
        // a later read completes.
        if (end - pos > max_length + 2 || (lf == std::string_view::npos && end - pos > max_length + 1)) {
            too_long = true;
            return std::nullopt;
        }
        if (lf == std::string_view::npos && !at_eof) return std::nullopt;
        const auto line = received.substr(pos, end - pos);
        pos = end;
        return line;
    };

    bool too_long = false;
    const auto request_line = next_line(limits.max_request_line, too_long);
    if (too_long) return error(414, "Request line too long");
    if (!request_line) return parse;
    if (request_line->empty()) {
        parse.status = HeadStatus::silent;
        return parse;
    }
    if (auto failed = check_request_line(strip_line_end(*request_line), parse.head)) return *failed;
    // An old-style request has no header lines: its head ends with its line.
    if (parse.head.simple()) {
        parse.status = HeadStatus::complete;
        parse.consumed = pos;
        return parse;
    }

    while (true) {
        if (pos == received.size() && at_eof) break;
        const auto line = next_line(limits.max_header_line, too_long);
        if (too_long) return error(431, "Header line too long");
        if (!line) return parse;
        const auto content = strip_line_end(*line);
        if (content.empty()) break;
        if (parse.head.headers.size() >= limits.max_header_count) return error(431, "Too many headers");
        const auto colon = content.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;  // not a header: ignored
        auto value = content.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        parse.head.headers.emplace_back(std::string(content.substr(0, colon)), std::string(value));
    }
    parse.status = HeadStatus::complete;
    parse.consumed = pos;
    return parse;
}

}  // namespace quillbay
