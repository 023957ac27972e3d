#pragma once
// Splitting request targets, decoding query values, and the two encodings the
// page uses: URL encoding for attributes and script, HTML escaping for text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay {

struct SplitTarget {
    std::string path;   // as received: no percent-decoding
    std::string query;  // text after the first "?", fragment removed
};

// Splits a request target as a URL reference. Leading runs of "/" are reduced
// to one, so "//dir" routes like "/dir" instead of naming a host.
SplitTarget split_target(std::string_view target);

struct QueryField {
    std::string name;
    std::string value;
};

// Splits a query at "&" and decodes names and values exactly once ("+" is a
// space, %XX a byte, the bytes read as UTF-8 with U+FFFD for invalid
// sequences). Fields without a value or with an empty one are dropped.
// The input is the query as ISO-8859-1 text (one character per byte), as the
// request line is read; raw bytes above 127 thus arrive as their Latin-1
// characters.
std::vector<QueryField> parse_query(std::string_view latin1_query);

// The first value of a name, if any.
std::optional<std::string> query_value(const std::vector<QueryField>& fields, std::string_view name);

// Percent-decodes one text: %XX becomes the byte, "+" a space when
// plus_is_space; a "%" not followed by two hex digits stays.
std::string percent_decode_bytes(std::string_view text, bool plus_is_space);

// Letters, digits and "_.-~/" stay; every other byte becomes %XX (upper case).
std::string url_encode(std::string_view utf8);
void append_url_encoded(std::string& out, std::string_view utf8);

// & < > " ' become character references; nothing else changes.
std::string html_escape(std::string_view text);
void append_html_escaped(std::string& out, std::string_view text);

}  // namespace quillbay
