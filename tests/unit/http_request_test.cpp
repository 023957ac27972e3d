// Reading request heads: what is complete, what is refused and how.
#include <gtest/gtest.h>

#include "web/http_request.h"

namespace quillbay {
namespace {

// at_eof tells the parser that no more bytes will come, so a head without its blank line can still
// be complete.
struct HeadCase {
    std::string received;
    bool at_eof;
    HeadStatus status;
    int code;
    std::string message;
};

TEST(ParseRequestHead, StatusCodeAndMessage) {
    const ServerLimits limits;
    const HeadCase cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, HeadStatus::complete, 0, ""},
        {"GET / HTTP/1.1\r\nHost: x\r\n", false, HeadStatus::incomplete, 0, ""},
        {"GET / HTTP/1.1\r\n", true, HeadStatus::complete, 0, ""},
        {"GET /\r\n", false, HeadStatus::complete, 0, ""},
        {"GET / HTTP/1.1\n\n", false, HeadStatus::complete, 0, ""},
        {"", true, HeadStatus::silent, 0, ""},
        {"\r\n", false, HeadStatus::silent, 0, ""},
        {"GET / HTTP/2.0\r\n\r\n", false, HeadStatus::error, 505, "HTTP version not supported: 2.0"},
        {"GET / HTTP/1.x\r\n\r\n", false, HeadStatus::error, 400, "Bad request version: HTTP/1.x"},
        {"get /\r\n", false, HeadStatus::error, 400, "Bad old-style request type: get"},
        {"GET\r\n\r\n", false, HeadStatus::error, 400, "Bad request syntax"},
        {"GET / HTTP/1.1 x\r\n\r\n", false, HeadStatus::error, 400, "Bad request syntax"},
        {"GET /" + std::string(70000, 'a') + " HTTP/1.1\r\n\r\n", false, HeadStatus::error, 414, "Request line too long"},
        {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", false, HeadStatus::error, 431,
         "Header line too long"},
    };
    for (const auto& c : cases) {
        const auto parse = parse_request_head(c.received, limits, c.at_eof);
        // Only the first 40 characters label a failure, since some cases are tens of thousands of
        // bytes long.
        const auto label = c.received.substr(0, 40);
        EXPECT_EQ(parse.status, c.status) << label;
        // Code and message are only set for errors, so they are compared only then.
        if (c.status == HeadStatus::error) {
            EXPECT_EQ(parse.code, c.code) << label;
            EXPECT_EQ(parse.message, c.message) << label;
        }
    }
}

// 101 header lines are more than the default limits allow, which gives 431 rather than 400.
TEST(ParseRequestHead, TooManyHeaders) {
    std::string head = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
    const auto parse = parse_request_head(head + "\r\n", ServerLimits{}, false);
    EXPECT_EQ(parse.status, HeadStatus::error);
    EXPECT_EQ(parse.code, 431);
}

// Header lookup ignores case, since "content-LENGTH" is found as "Content-Length". consumed is the
// offset where the body starts.
TEST(ParseRequestHead, FieldsAndBodyOffset) {
    const std::string received = "POST /upload?path=x HTTP/1.1\r\nHost: a\r\ncontent-LENGTH: 5\r\n\r\nhello";
    const auto parse = parse_request_head(received, ServerLimits{}, false);
    ASSERT_EQ(parse.status, HeadStatus::complete);
    EXPECT_EQ(parse.head.method, "POST");
    EXPECT_EQ(parse.head.target, "/upload?path=x");
    EXPECT_EQ(parse.head.version, "HTTP/1.1");
    EXPECT_EQ(parse.head.header("Content-Length"), "5");
    // The body bytes that arrived with the head are left after consumed for the body reader.
    EXPECT_EQ(received.substr(parse.consumed), "hello");
    EXPECT_FALSE(parse.head.simple());
}

// Only spaces and tabs may surround the digits, and no sign, decimal point or inner blank is
// allowed. The value may reach 2^64-1, while one more gives nullopt.
TEST(ParseContentLength, DecimalWholeNumbersWithBlanksOnly) {
    const struct {
        std::string_view text;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"0", 0},
        {" \t42\t ", 42},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},  // beyond 64 bits
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.text), c.length) << "'" << c.text << "'";
}

}  // namespace
}  // namespace quillbay
