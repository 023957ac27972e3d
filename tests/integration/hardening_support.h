#pragma once
// Small helpers the hardening tests share: reading a whole reply off a raw
// socket, waiting a bounded time for the server to reach a state, and
// leaving a connection with a reset instead of a close.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "web/socket.h"

namespace quillbay::testing {

// Everything the server sends until it closes; "(still open)" when it has
// not closed by the time-out, so a test can tell a drop from a stall.
inline std::string read_until_closed(Socket& socket, std::chrono::milliseconds timeout) {
    std::string received;
    char buffer[16384];
    const auto deadline = Clock::now() + timeout;
    while (true) {
        std::size_t count = 0;
        try {
            count = socket.receive_some(buffer, sizeof buffer, deadline);
        } catch (const SocketError& error) {
            if (error.timed_out()) return received + "(still open)";
            return received;  // reset: what arrived is all there is
        }
        if (count == 0) return received;
        received.append(buffer, count);
    }
}

// An upload as the page's browser sends it: the head (with any extra header
// lines) and the multipart body holding one file.
inline std::string upload_body(std::string_view filename, std::string_view content) {
    const std::string delimiter = "--hardeningBoundary7MA4YWxk";
    return delimiter + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + std::string(filename) +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(content) + "\r\n" + delimiter +
           "--\r\n";
}
inline std::string upload_head(std::size_t body_length, std::string_view target = "/upload",
                               std::string_view extra_headers = {}) {
    return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extra_headers) +
           "Content-Type: multipart/form-data; boundary=hardeningBoundary7MA4YWxk\r\nContent-Length: " +
           std::to_string(body_length) + "\r\n\r\n";
}

// Polls a condition until it holds or the time is up; the result says which.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Closes with RST rather than FIN, as a client does that crashes or loses
// its network.
inline void reset_connection(Socket& socket) {
    const linger abort_on_close{1, 0};
#ifdef _WIN32
    ::setsockopt(static_cast<SOCKET>(socket.handle()), SOL_SOCKET, SO_LINGER,
                 reinterpret_cast<const char*>(&abort_on_close), sizeof abort_on_close);
#else
    ::setsockopt(static_cast<int>(socket.handle()), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
#endif
    socket.close();
}

}  // namespace quillbay::testing
