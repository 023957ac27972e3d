#pragma once
// Reading one request head, as a pure function over the bytes received so far.
// "Incomplete" means: read more bytes and ask again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server_limits.h"

namespace quillbay {

struct RequestHead {
    std::string method;   // compared exactly: "get" is not "GET"
    std::string target;   // raw bytes as sent (ISO-8859-1 text)
    std::string version;  // empty for an old-style request without version
    std::vector<std::pair<std::string, std::string>> headers;

    // An old-style request ("GET /" without version) is answered with the
    // body alone, without status line or headers.
    bool simple() const { return version.empty(); }
    // First header of that name, letter case ignored.
    std::optional<std::string_view> header(std::string_view name) const;
};

// A Content-Length value: a decimal whole number with blanks around it.
// Anything else (a sign, a fraction, digits beyond 64 bits) is none.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

enum class HeadStatus {
    incomplete,  // read more bytes
    complete,    // head parsed; `consumed` bytes belong to it
    silent,      // nothing (or only white space) was sent: close without reply
    error,       // answer with the error reply `code` / `message`
};

struct HeadParse {
    HeadStatus status = HeadStatus::incomplete;
    RequestHead head;
    std::size_t consumed = 0;
    int code = 0;
    std::string message;
};

// at_eof: the client will send nothing more, so an unfinished last line counts
// as the end of the head.
HeadParse parse_request_head(std::string_view received, const ServerLimits& limits, bool at_eof);

}  // namespace quillbay
