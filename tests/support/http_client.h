#pragma once
// A deliberately raw HTTP client for wire-level tests: it sends exactly the
// bytes it is given to 127.0.0.1 and returns everything the server sent
// until it closed the connection.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbay::testing {

using namespace std::chrono_literals;

// Sends `request` and reads until the server closes (or the time-out). With
// half_close the client ends its sending direction after the request, as a
// client does that has nothing more to say.
std::string raw_exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds timeout = 10s,
                         bool half_close = false);

struct Response {
    std::string raw;
    std::string status_line;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;

    std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

// Splits a complete response; a body-only reply keeps status 0.
Response parse_response(const std::string& raw);

// Convenience: one request with the usual head.
Response get(std::uint16_t port, const std::string& target, const std::vector<std::string>& extra_headers = {});
Response post(std::uint16_t port, const std::string& target, const std::string& body = {},
              const std::vector<std::string>& extra_headers = {});

}  // namespace quillbay::testing
