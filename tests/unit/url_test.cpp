// Request targets, query decoding and the page's two encodings.
#include <gtest/gtest.h>

#include <cstdio>

#include "web/url.h"

namespace quillbay {
namespace {

struct SplitCase {
    std::string target;
    std::string path;
    std::string query;
};

// The query runs from the "?" to the "#", and the fragment is dropped. Any ";" parameters are cut
// from the path, and repeated leading slashes collapse to one. Percent escapes in the path stay
// encoded. For an absolute target the scheme and host are removed, leaving an empty path when none
// follows them.
TEST(SplitTarget, PathAndQuery) {
    const SplitCase cases[] = {
        {"/", "/", ""},
        {"/?a=1", "/", "a=1"},
        {"/dir?path=x#frag", "/dir", "path=x"},
        {"/dir;x?path=y", "/dir", "path=y"},
        {"//dir?path=y", "/dir", "path=y"},
        {"/%64ir", "/%64ir", ""},
        {"http://example.org?path=y", "", "path=y"},
        {"http://example.org/dir?path=y", "/dir", "path=y"},
    };
    for (const auto& c : cases) {
        const auto split = split_target(c.target);
        EXPECT_EQ(split.path, c.path) << c.target;
        EXPECT_EQ(split.query, c.query) << c.target;
    }
}

struct QueryCase {
    std::string query;  // ISO-8859-1 text, one character per byte
    std::string name;
    std::optional<std::string> value;  // UTF-8
};

// "%2541" decodes only to "%41", and "%2B" stays "+" while a bare "+" becomes a space. A lone or
// malformed "%" is kept as written. Decoded bytes that are not valid UTF-8 (%FF) become U+FFFD,
// encoded EF BF BD. A name without "=" yields nullopt. Names are decoded too, so "p%61th" matches
// "path". With repeats the first non-empty value wins: "path=&path=x" gives "x", but
// "path=a&path=b" gives "a".
TEST(ParseQuery, DecodesValuesExactlyOnce) {
    const QueryCase cases[] = {
        {"file=a%2541.txt", "file", "a%41.txt"},
        {"file=a+b%2Bc", "file", "a b+c"},
        {"file=100%", "file", "100%"},
        {"file=%zz%4", "file", "%zz%4"},
        {"file=%FF", "file", "\xEF\xBF\xBD"},
        {"file=%E6%8A%A5%E5%91%8A", "file", "\xE6\x8A\xA5\xE5\x91\x8A"},
        // A raw byte 0xE9 arrives as the Latin-1 character é.
        {std::string("file=caf\xE9"), "file", "caf\xC3\xA9"},
        {"path=&path=x", "path", "x"},
        {"path", "path", std::nullopt},
        {"path=a&path=b", "path", "a"},
        {"a=1&&b=2", "b", "2"},
        {"p%61th=x", "path", "x"},
    };
    for (const auto& c : cases) {
        // The expected value is optional, so "not present" and "present but empty" are told apart.
        EXPECT_EQ(query_value(parse_query(c.query), c.name), c.value) << c.query;
    }
}

TEST(UrlEncode, KeepsOnlyTheSafeSet) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"a b&c.txt", "a%20b%26c.txt"},
        {"/srv/share/a-b_c~d", "/srv/share/a-b_c~d"},
        {"D:\\\xE5\x85\xB1\xE4\xBA\xAB", "D%3A%5C%E5%85%B1%E4%BA%AB"},
        {"'\"<>?#%+", "%27%22%3C%3E%3F%23%25%2B"},
        {"", ""},
    };
    // The colon and backslash of a Windows path are escaped like any other byte outside the safe
    // set, and UTF-8 bytes are escaped one by one.
    for (const auto& [text, encoded] : cases) EXPECT_EQ(url_encode(text), encoded) << text;

    // Every byte value, alone and in a run: only letters, digits and "_.-~/" stay.
    const std::string safe = "_.-~/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string all_bytes, expected;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        char escape[4];
        // "%%%02X" writes "%" and two upper-case hex digits, so 32 gives "%20"; four bytes hold
        // those three characters and the terminating zero.
        std::snprintf(escape, sizeof escape, "%%%02X", b);
        const std::string one = safe.find(c) != std::string::npos ? std::string(1, c) : std::string(escape);
        EXPECT_EQ(url_encode(std::string(1, c)), one) << b;
        all_bytes += c;
        expected += one;
    }
    // Encoding all 256 bytes in one run must equal the single-byte results joined, so no byte
    // affects how the next is encoded.
    EXPECT_EQ(url_encode(all_bytes), expected);
}

TEST(HtmlEscape, ReplacesTheFiveSpecialCharacters) {
    // Multi-byte UTF-8 is left alone; this line only checks that none of the raw special
    // characters remain.
    const auto escaped = html_escape("a<b>&\"c'\xE6\x96\x87");
    EXPECT_EQ(escaped.find_first_of("<>\"'"), std::string::npos);
    EXPECT_EQ(html_escape("plain text 文"), "plain text 文");
    EXPECT_EQ(html_escape("a&b"), "a&amp;b");
    EXPECT_EQ(html_escape("<"), "&lt;");
    EXPECT_EQ(html_escape(">"), "&gt;");
    EXPECT_EQ(html_escape("\""), "&quot;");
    // The apostrophe becomes the hex reference "&#x27;".
    EXPECT_EQ(html_escape("'"), "&#x27;");
    // Each "&" in the input is escaped once, and the "&" of an inserted entity is not escaped
    // again.
    EXPECT_EQ(html_escape("&&a b''"), "&amp;&amp;a b&#x27;&#x27;");
}

TEST(PercentDecode, LeavesBrokenEscapesAlone) {
    // The second argument decides whether "+" becomes a space; "%20" is decoded either way.
    EXPECT_EQ(percent_decode_bytes("a%20b+c", false), "a b+c");
    EXPECT_EQ(percent_decode_bytes("a%20b+c", true), "a b c");
    EXPECT_EQ(percent_decode_bytes("%", true), "%");
    // A malformed "%4g" is copied through, and decoding resumes at the next escape, so "%41" still
    // gives "A".
    EXPECT_EQ(percent_decode_bytes("%4g%41", true), "%4gA");
}

}  // namespace
}  // namespace quillbay
