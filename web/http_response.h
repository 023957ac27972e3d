#pragma once
// Building response heads and the error page. Pure: the connection code only
// writes what these return.
#include <chrono>
#include <string>
#include <string_view>

namespace quillbay {

inline constexpr std::string_view SERVER_NAME = "Quillbay/4.3";

// IMF-fixdate, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::chrono::system_clock::time_point when);

std::string_view standard_reason(int code);
std::string_view code_explanation(int code);

// A header value or reason phrase never carries CR, LF or other control
// characters, so nothing in a file name can start a header of its own.
// Characters outside ISO-8859-1 become "?"; the result is ISO-8859-1 bytes.
std::string scrub_for_head(std::string_view utf8);

// Collects one response head: status line, Server, Date, then the route's own
// headers in the order added.
class ResponseHead {
public:
    ResponseHead(int code, std::string_view reason, std::chrono::system_clock::time_point now);
    ResponseHead& add(std::string_view name, std::string_view value);
    // The whole head, ended by the empty line.
    std::string finish() const;

private:
    std::string text_;
};

// The UTF-8 error page for a code and a message.
std::string error_page(int code, std::string_view message);
// The whole error reply head (status line with the message as reason).
std::string error_head(int code, std::string_view message, std::size_t page_length,
                       std::chrono::system_clock::time_point now);

inline constexpr std::string_view SUCCESS_BODY = R"({"success": true})";

}  // namespace quillbay
