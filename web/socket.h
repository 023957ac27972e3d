#pragma once
// The thin platform layer under the server: TCP sockets with deadlines.
// socket_posix.cpp and socket_win.cpp hold the only platform code; every
// failure is thrown as SocketError naming the call and the system's text.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay {

class SocketError : public std::runtime_error {
public:
    explicit SocketError(const std::string& what, bool timed_out = false)
        : std::runtime_error(what), timed_out_(timed_out) {}
    bool timed_out() const { return timed_out_; }

private:
    bool timed_out_;
};

using Clock = std::chrono::steady_clock;

struct PeerAddress {
    std::string ip;
    std::uint16_t port = 0;
};

// One connected or listening socket; closed when destroyed.
class Socket {
public:
    Socket() = default;
    explicit Socket(std::intptr_t handle) : handle_(handle) {}
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    bool valid() const;
    std::intptr_t handle() const { return handle_; }

    // Some bytes, 0 at the end of the stream; throws on error or when nothing
    // arrives before the deadline.
    std::size_t receive_some(char* buffer, std::size_t size, Clock::time_point deadline);
    // Sends all bytes; throws when no progress is made for idle_timeout.
    void send_all(std::string_view bytes, std::chrono::milliseconds idle_timeout);
    // Sends up to `count` bytes of an open file from `offset` with the
    // kernel's zero-copy path where there is one. Returns the bytes sent; 0
    // means the file ended early.
    std::size_t send_file_piece(int file_descriptor, std::uint64_t offset, std::size_t count,
                                std::chrono::milliseconds idle_timeout);
    // While set, the system sends only full segments: a response head and
    // the file behind it leave together, and file pieces are not cut into
    // small segments at every piece's end. Clearing it sends what is held.
    void hold_partial_segments(bool hold) noexcept;
    // Whether bytes have arrived that nobody has read; never waits.
    bool input_pending() const noexcept;
    void shutdown_send() noexcept;
    // Stops a listening socket from accepting and wakes a thread waiting on it.
    void shutdown_both() noexcept;
    void close() noexcept;

private:
    std::intptr_t handle_ = -1;
};

// Starts the socket library where the platform needs it; one per process.
class NetworkRuntime {
public:
    NetworkRuntime();
    ~NetworkRuntime();
    NetworkRuntime(const NetworkRuntime&) = delete;
    NetworkRuntime& operator=(const NetworkRuntime&) = delete;
};
void ensure_network_runtime();

// Creates, binds (with address reuse) and listens; throws with the system's
// description when the port is taken or not permitted.
Socket listen_tcp(const std::string& host, std::uint16_t port, int backlog);
// The port a listening socket is bound to (for tests that bind port 0).
std::uint16_t local_port(const Socket& socket);
// Waits for a pending connection. true: one is waiting; false: time-out.
// Throws when the socket can no longer be waited on (it was shut down).
bool wait_for_connection(const Socket& listener, std::chrono::milliseconds timeout);
// What one wait found on a socket: nothing yet, bytes or a connection to
// take, or an end (closed, reset, shut down) that the next call reports.
enum class SocketReadiness { idle, readable, ended };
// Waits until at least one of the sockets is readable or has ended, for at
// most `timeout`; every socket's readiness, all idle on time-out.
std::vector<SocketReadiness> wait_readable(const std::vector<const Socket*>& sockets,
                                           std::chrono::milliseconds timeout);
// Accepts one pending connection; returns an invalid socket on failure.
Socket accept_connection(const Socket& listener, PeerAddress& peer);
// Connects with a time-out; throws on failure.
Socket connect_tcp(const std::string& ip, std::uint16_t port, std::chrono::milliseconds timeout);

// Opening files for reading by their UTF-8 path (wide on Windows).
int open_file_for_reading(const std::filesystem::path& path);
void close_file(int file_descriptor) noexcept;

}  // namespace quillbay
