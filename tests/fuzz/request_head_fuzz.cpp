// The request head as it arrives from any client: whatever the bytes, the
// parser decides the same way however much of them has arrived, stays within
// its limits, and its refusals make a clean reply head.
#include <chrono>

#include "fuzz_check.h"
#include "web/http_request.h"
#include "web/http_response.h"

using namespace quillbay;

namespace {

bool same(const HeadParse& a, const HeadParse& b) {
    return a.status == b.status && a.consumed == b.consumed && a.code == b.code && a.message == b.message &&
           a.head.method == b.head.method && a.head.target == b.head.target && a.head.version == b.head.version &&
           a.head.headers == b.head.headers;
}

// A reply head may hold line ends only where it ends its own lines.
void check_clean_head(const std::string& head, std::size_t lines) {
    std::size_t line_ends = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c == '\r') {
            FUZZ_CHECK(i + 1 < head.size() && head[i + 1] == '\n');
            ++line_ends;
            ++i;
            continue;
        }
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
    FUZZ_CHECK(line_ends == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputStream stream(data, size);
    // The first bytes pick small limits and whether the client has finished
    // sending, so that lines meet their limits exactly as often as they stay
    // clear of them.
    const std::uint8_t mode = stream.byte();
    const std::uint8_t split = stream.byte();
    ServerLimits limits;
    if (mode & 1) {
        limits.max_request_line = 16 + (mode >> 2);
        limits.max_header_line = 4 + (split & 31);
        limits.max_header_count = (mode >> 2) & 7;
    }
    const bool at_eof = (mode & 2) != 0;
    const std::string_view input = stream.rest();

    const HeadParse parse = parse_request_head(input, limits, at_eof);
    FUZZ_CHECK(parse.consumed <= input.size());
    if (at_eof) FUZZ_CHECK(parse.status != HeadStatus::incomplete);

    switch (parse.status) {
        case HeadStatus::complete:
            FUZZ_CHECK(parse.consumed > 0);
            FUZZ_CHECK(!parse.head.method.empty() && !parse.head.target.empty());
            FUZZ_CHECK(parse.head.headers.size() <= limits.max_header_count);
            FUZZ_CHECK(parse.head.target.size() <= limits.max_request_line);
            for (const auto& [name, value] : parse.head.headers) {
                FUZZ_CHECK(!name.empty() && name.find(':') == std::string::npos);
                FUZZ_CHECK(name.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
                FUZZ_CHECK(value.size() <= limits.max_header_line);
            }
            break;
        case HeadStatus::error:
            FUZZ_CHECK(parse.code == 400 || parse.code == 414 || parse.code == 431 || parse.code == 505);
            FUZZ_CHECK(!parse.message.empty());
            // The message goes out as the reason phrase: status line, five
            // headers and the empty line, nothing more.
            check_clean_head(error_head(parse.code, parse.message, 100, std::chrono::system_clock::now()), 7);
            break;
        case HeadStatus::silent:
        case HeadStatus::incomplete:
            break;
    }

    // The connection parses again as bytes arrive: an answer decided on a
    // prefix must be the answer for the whole, and bytes after a complete
    // head (the body) never change the head.
    if (!at_eof && !input.empty()) {
        const std::size_t cut = split * input.size() / 255;
        const HeadParse early = parse_request_head(input.substr(0, cut), limits, false);
        if (early.status != HeadStatus::incomplete) FUZZ_CHECK(same(early, parse));
    }
    return 0;
}
