#include "http_client.h"

#include <algorithm>
#include <cctype>

#include "web/socket.h"

namespace quillbay::testing {

std::string raw_exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds timeout,
                         bool half_close) {
    // One deadline covers all reads, while connecting and sending each get the full timeout on
    // their own.
    const auto deadline = Clock::now() + timeout;
    Socket socket = connect_tcp("127.0.0.1", port, timeout);
    if (!request.empty()) socket.send_all(request, timeout);
    if (half_close) socket.shutdown_send();
    std::string received;
    char buffer[65536];
    while (true) {
        std::size_t count = 0;
        try {
            count = socket.receive_some(buffer, sizeof buffer, deadline);
        } catch (const SocketError&) {
            break;  // reset or time-out: what arrived so far is the answer
        }
        if (count == 0) break;
        received.append(buffer, count);
    }
    return received;
}

std::optional<std::string> Response::header(const std::string& name) const {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    for (const auto& [key, value] : headers) {
        // The first header whose name matches, ignoring case, wins.
        if (lower(key) == lower(name)) return value;
    }
    return std::nullopt;
}

Response parse_response(const std::string& raw) {
    Response response;
    response.raw = raw;
    const auto head_end = raw.find("\r\n\r\n");
    // A reply that does not start with "HTTP/", or that has no blank line, becomes body only with
    // status 0, as old-style replies do.
    if (raw.rfind("HTTP/", 0) != 0 || head_end == std::string::npos) {
        response.body = raw;
        return response;
    }
    std::size_t line_start = 0;
    bool first = true;
    while (line_start < head_end) {
        auto line_end = raw.find("\r\n", line_start);
        const std::string line = raw.substr(line_start, line_end - line_start);
        if (first) {
            response.status_line = line;
            // Characters 9 to 11 of "HTTP/1.0 404 Not Found" are "404".
            response.status = std::stoi(line.substr(9, 3));
            first = false;
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            // Only leading spaces are stripped; trailing blanks and tabs stay in the value, and
            // lines without a colon are skipped.
            value.erase(0, value.find_first_not_of(' '));
            response.headers.emplace_back(line.substr(0, colon), value);
        }
        line_start = line_end + 2;
    }
    response.body = raw.substr(head_end + 4);
    return response;
}

Response get(std::uint16_t port, const std::string& target, const std::vector<std::string>& extra_headers) {
    // The Host header carries the port.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& header : extra_headers) request += header + "\r\n";
    return parse_response(raw_exchange(port, request + "\r\n"));
}

Response post(std::uint16_t port, const std::string& target, const std::string& body,
              const std::vector<std::string>& extra_headers) {
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& header : extra_headers) request += header + "\r\n";
    // Content-Length is always appended after extra_headers, so callers must not pass their own.
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return parse_response(raw_exchange(port, request));
}

}  // namespace quillbay::testing
