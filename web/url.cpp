/*
 * Parses request targets and queries, and encodes text for the page. split_target strips the
 * scheme, authority, fragment and parameters from a target, leaving the raw path and query.
 * parse_query splits that query at "&" and decodes each part through decode_query_component, which
 * passes ASCII runs to percent_decode_bytes. The encoders work the other way: append_url_encoded
 * and append_html_escaped walk their input in alternating runs found through constant byte tables.
 * url_encode and html_escape wrap them in a fresh string.
 */
#include "url.h"

#include "unicode.h"

namespace quillbay {
namespace {

// -1 marks a byte that is not a hex digit, so percent_decode_bytes leaves such a "%" unchanged.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decodes one query name or value. Runs of ASCII bytes (with %XX and "+") are
// decoded to bytes and read as UTF-8; a raw byte above 127 stands for its
// ISO-8859-1 character, because the request line is read one character per
// byte.
std::string decode_query_component(std::string_view text) {
    std::string out;
    std::size_t run_start = 0;
    // Decodes text[run_start, run_end) as one piece, so "%C3%A9" still joins into one UTF-8
    // character across the two escapes.
    auto flush_ascii_run = [&](std::size_t run_end) {
        const auto bytes = percent_decode_bytes(text.substr(run_start, run_end - run_start), true);
        for (char32_t cp : utf8_decode_lossy(bytes)) utf8_append(out, cp);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // An ASCII byte only extends the current run. A high byte closes the run and is appended
        // as the code point of the same number, e.g. byte 0xE9 becomes U+00E9.
        if (byte < 0x80) continue;
        flush_ascii_run(i);
        utf8_append(out, byte);
        run_start = i + 1;
    }
    flush_ascii_run(text.size());
    return out;
}

}  // namespace

SplitTarget split_target(std::string_view target) {
    std::string reduced;
    // Only a target that starts with "//" is rebuilt. "///a//b" becomes "/a//b" with its inner
    // slashes kept, and "//" alone becomes "/". reduced stays alive until return, since target
    // then views it.
    if (target.size() >= 2 && target[0] == '/' && target[1] == '/') {
        const auto first = target.find_first_not_of('/');
        const auto tail = first == std::string_view::npos ? std::string_view() : target.substr(first);
        reduced.reserve(tail.size() + 1);
        reduced.push_back('/');
        reduced.append(tail.data(), tail.size());
        target = reduced;
    }
    std::string_view rest = target;
    const auto colon = rest.find(':');
    // A scheme needs a letter first and only scheme characters before the colon, so "/a:b" keeps
    // its colon while "http:" is removed.
    if (colon != std::string_view::npos && colon > 0 && is_ascii_alpha(rest[0])) {
        bool scheme = true;
        for (char c : rest.substr(0, colon)) scheme = scheme && is_scheme_char(c);
        if (scheme) rest.remove_prefix(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        const auto end = rest.find_first_of("/?#", 2);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    SplitTarget split;
    std::string_view path = rest;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        path = rest.substr(0, question);
        split.query = std::string(rest.substr(question + 1));
    }
    const auto last_slash = path.rfind('/');
    // Parameters are cut only from the last segment: "/a;x/b;y" gives "/a;x/b".
    const auto semicolon = path.find(';', last_slash == std::string_view::npos ? 0 : last_slash);
    if (semicolon != std::string_view::npos) path = path.substr(0, semicolon);
    split.path = std::string(path);
    return split;
}

std::vector<QueryField> parse_query(std::string_view query) {
    std::vector<QueryField> fields;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const auto equals = field.find('=');
        // A field with no "=", or with nothing after it, is skipped, so "a&b=&c=1" yields only c.
        if (equals == std::string_view::npos || equals + 1 == field.size()) continue;
        fields.push_back({decode_query_component(field.substr(0, equals)),
                          decode_query_component(field.substr(equals + 1))});
    }
    return fields;
}

std::optional<std::string> query_value(const std::vector<QueryField>& fields, std::string_view name) {
    for (const auto& field : fields)
        if (field.name == name) return field.value;
    return std::nullopt;
}

std::string percent_decode_bytes(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "%4a" gives 4*16+10 = 74, the byte "J". "%zz" is copied byte by byte.
        if (text[i] == '%' && i + 2 < text.size() &&
            hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else if (plus_is_space && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string url_encode(std::string_view utf8) {
    std::string out;
    append_url_encoded(out, utf8);
    return out;
}

namespace {

// Byte classes as tables, so that runs of plain bytes are found by a tight
// loop and copied whole: a huge folder's page escapes and encodes every name.
struct ByteTable {
    bool marked[256] = {};
    constexpr ByteTable(std::string_view bytes, bool ascii_alphanumerics) {
        for (char c : bytes) marked[static_cast<unsigned char>(c)] = true;
        if (ascii_alphanumerics)
            for (int b = 0; b < 256; ++b)
                if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) marked[b] = true;
    }
};
constexpr ByteTable URL_SAFE("_.-~/", true);
constexpr ByteTable HTML_SPECIAL("&<>\"'", false);

// The length of the run at the start of `text` whose bytes are `marked` as given.
std::size_t run_length(std::string_view text, const ByteTable& table, bool marked) {
    std::size_t length = 0;
    while (length < text.size() && table.marked[static_cast<unsigned char>(text[length])] == marked) ++length;
    return length;
}

}  // namespace

void append_url_encoded(std::string& out, std::string_view utf8) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    while (!utf8.empty()) {
        // Each pass takes a run of safe bytes, then a run of unsafe ones. The first byte always
        // belongs to one of them, so every pass consumes at least one byte.
        const std::size_t plain = run_length(utf8, URL_SAFE, true);
        out.append(utf8.substr(0, plain));
        utf8.remove_prefix(plain);
        const std::size_t encoded = run_length(utf8, URL_SAFE, false);
        for (const char c : utf8.substr(0, encoded)) {
            const auto byte = static_cast<unsigned char>(c);
            // Each byte is escaped on its own, so bytes C3 A9 become "%C3%A9".
            const char escape[3] = {'%', HEX[byte >> 4], HEX[byte & 0xF]};
            out.append(escape, 3);
        }
        utf8.remove_prefix(encoded);
    }
}

std::string html_escape(std::string_view text) {
    std::string out;
    append_html_escaped(out, text);
    return out;
}

void append_html_escaped(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t plain = run_length(text, HTML_SPECIAL, false);
        out.append(text.substr(0, plain));
        // No special byte remains, so the whole rest has been copied.
        if (plain == text.size()) return;
        switch (text[plain]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Only the apostrophe reaches here, because the table marks just these five bytes.
            default: out += "&#x27;"; break;
        }
        text.remove_prefix(plain + 1);
    }
}

}  // namespace quillbay
