#pragma once
// Every limit the web server puts on a client, in one place. Tests build a
// server with smaller values to reach them quickly.
#include <chrono>
#include <cstddef>

namespace quillbay {

struct ServerLimits {
    // A browser on a LAN sends its head in milliseconds; a client that
    // trickles or sends nothing must not hold a worker for long.
    std::chrono::milliseconds head_timeout{20'000};
    // Body reads and writes to the client fail only after this long without
    // any progress, so a slow phone on Wi-Fi can still move a 4 GB file.
    std::chrono::milliseconds idle_timeout{60'000};
    // A deep folder of Chinese names, percent-encoded three times over in a
    // rename, must still fit on the request line.
    std::size_t max_request_line = 64 * 1024;
    std::size_t max_header_line = 8 * 1024;
    std::size_t max_header_count = 100;
    // Connections served at once; further ones with a complete head wait
    // for a worker.
    std::size_t max_workers = 32;
    // Workers started the moment a connection needs one; 0 stands for twice
    // the processors, at least 4. Beyond these, a worker is added only for a
    // connection that has waited `worker_growth_delay` for one. A burst of
    // short requests is then served by a few threads in turn instead of a
    // crowd of them taking turns on the processors, while a request stuck
    // behind long downloads waits no longer than that delay.
    std::size_t prompt_workers = 0;
    std::chrono::milliseconds worker_growth_delay{10};
    // A worker beyond the prompt ones ends after this long without work.
    std::chrono::milliseconds worker_idle_exit{5'000};
    // Connections accepted but not yet served: those whose head is still
    // arriving plus those waiting for a worker. One costs a socket and the
    // bytes of its head; beyond this many, new ones wait in the listen
    // backlog. Well below the usual limit of 1024 open files.
    std::size_t max_waiting_connections = 512;
};

// The listener waits this long for a connection before it looks at its
// running flag again.
inline constexpr std::chrono::milliseconds ACCEPT_WAIT{1000};
inline constexpr std::chrono::milliseconds LOOP_PAUSE{1};
// Connections the kernel completes before the loop takes them. A browser
// opens several at once, and a crowd of idle clients may be arriving too;
// when the backlog is full the kernel drops the handshake and the client
// only retries a second later.
inline constexpr int LISTEN_BACKLOG = 64;
// After a response, unread request bytes are drained for at most this long
// or this much before the socket is closed.
inline constexpr std::chrono::milliseconds LINGER_TIME{2000};
inline constexpr std::size_t LINGER_BYTES = 1024 * 1024;
// Downloads and upload writes move at most this much at once.
inline constexpr std::size_t PIECE_SIZE = 1024 * 1024;

}  // namespace quillbay
