#pragma once
// Small helpers the hardening tests share: reading a whole reply off a raw
// socket, waiting a bounded time for the server to reach a state, and
// leaving a connection with a reset instead of a close.
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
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
    ::setsockopt(static_cast<int>(socket.handle()), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    socket.close();
}

}  // namespace quillbay::testing
