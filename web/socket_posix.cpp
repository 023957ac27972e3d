/*
 * Implements the POSIX socket layer over non-blocking IPv4 TCP sockets: each read, write, accept
 * and connect either succeeds at once or reports EAGAIN and then waits in poll against a deadline.
 * receive_some takes an absolute deadline, while send_all and send_file_piece restart idle_timeout
 * after each bit of progress. Failures become SocketError built from the call name and strerror,
 * and a poll that runs out also sets the timed-out flag.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <csignal>

#include "socket.h"

namespace quillbay {
namespace {

std::string describe(const char* call, int error) { return std::string(call) + ": " + std::strerror(error); }

int fd_of(const Socket& socket) { return static_cast<int>(socket.handle()); }

// Reads the current status flags first so that adding O_NONBLOCK keeps the others.
void set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// poll takes an int of milliseconds; a passed deadline gives 0, so poll only checks readiness, and
// distant deadlines are capped at a billion so the cast cannot overflow.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1'000'000'000));
}

// Waits until the socket is ready for `events`; throws on time-out.
void wait_ready(int fd, short events, Clock::time_point deadline, const char* what) {
    while (true) {
        pollfd entry{fd, events, 0};
        // After EINTR the time left is recomputed from the same deadline, so interruptions do not
        // stretch the wait.
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0) return;
        if (ready == 0) throw SocketError(std::string(what) + ": timed out", true);
        if (errno != EINTR) throw SocketError(describe("poll", errno));
    }
}

}  // namespace

Socket::Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

Socket::~Socket() { close(); }

bool Socket::valid() const { return handle_ >= 0; }

// recv returns at once on this non-blocking socket; only when nothing is there does the thread
// wait in poll until the deadline, and a closed peer gives 0 without waiting.
std::size_t Socket::receive_some(char* buffer, std::size_t size, Clock::time_point deadline) {
    while (true) {
        const ssize_t got = ::recv(fd_of(*this), buffer, size, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(fd_of(*this), POLLIN, deadline, "recv");
            continue;
        }
        if (errno != EINTR) throw SocketError(describe("recv", errno));
    }
}

void Socket::send_all(std::string_view bytes, std::chrono::milliseconds idle_timeout) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a vanished peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t sent = ::send(fd_of(*this), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline is set afresh at every wait, so a long transfer never times out as a
            // whole, only when one wait sees no room for idle_timeout.
            wait_ready(fd_of(*this), POLLOUT, Clock::now() + idle_timeout, "send");
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        throw SocketError(describe("send", errno));
    }
}

std::size_t Socket::send_file_piece(int file, std::uint64_t offset, std::size_t count,
                                    std::chrono::milliseconds idle_timeout) {
    std::size_t total = 0;
    while (total < count) {
        // The position is rebuilt on every pass: with offset 100 and 40 bytes already sent, the
        // next call starts at 140.
        off_t position = static_cast<off_t>(offset + total);
        const ssize_t sent = ::sendfile(fd_of(*this), file, &position, count - total);
        if (sent > 0) {
            total += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent == 0) break;  // the file ended before its announced size
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(fd_of(*this), POLLOUT, Clock::now() + idle_timeout, "sendfile");
            continue;
        }
        if (errno == EINTR) continue;
        throw SocketError(describe("sendfile", errno));
    }
    return total;
}

void Socket::hold_partial_segments(bool hold) noexcept {
    const int value = hold ? 1 : 0;
    // TCP_CORK holds partial segments until it is cleared; on an invalid socket nothing happens.
    if (valid()) ::setsockopt(fd_of(*this), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

bool Socket::input_pending() const noexcept {
    char byte = 0;
    // Peeks one byte without waiting or consuming it; the end of the stream and any error both
    // read as nothing pending.
    return valid() && ::recv(fd_of(*this), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void Socket::shutdown_send() noexcept {
    if (valid()) ::shutdown(fd_of(*this), SHUT_WR);
}

void Socket::shutdown_both() noexcept {
    if (valid()) ::shutdown(fd_of(*this), SHUT_RDWR);
}

// Resetting the handle makes a second close, and the destructor after it, do nothing.
void Socket::close() noexcept {
    if (valid()) ::close(fd_of(*this));
    handle_ = -1;
}

NetworkRuntime::NetworkRuntime() {
    // A vanished client and a file-size limit must fail the one call, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
NetworkRuntime::~NetworkRuntime() = default;
// The function-local static builds the runtime on the first call only; later calls do nothing.
void ensure_network_runtime() { static NetworkRuntime runtime; }

Socket listen_tcp(const std::string& host, std::uint16_t port, int backlog) {
    ensure_network_runtime();
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) throw SocketError(describe("socket", errno));
    const int on = 1;
    ::setsockopt(fd_of(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw SocketError("bind: invalid address " + host);
    if (::bind(fd_of(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw SocketError(describe("bind", errno));
    if (::listen(fd_of(socket), backlog) != 0) throw SocketError(describe("listen", errno));
    // Non-blocking from here on, so accept_connection returns an invalid socket at once when no
    // connection is pending.
    set_nonblocking(fd_of(socket));
    return socket;
}

std::uint16_t local_port(const Socket& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw SocketError(describe("getsockname", errno));
    return ntohs(address.sin_port);
}

bool wait_for_connection(const Socket& listener, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        pollfd entry{fd_of(listener), POLLIN, 0};
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready == 0) return false;
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw SocketError(describe("poll", errno));
        }
        // A listener stopped by shutdown_both reports hang-up or error here, which is thrown
        // rather than reported as a waiting connection.
        if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) throw SocketError("poll: listening socket closed");
        return true;
    }
}

std::vector<SocketReadiness> wait_readable(const std::vector<const Socket*>& sockets,
                                           std::chrono::milliseconds timeout) {
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (const Socket* socket : sockets) entries.push_back(pollfd{fd_of(*socket), POLLIN, 0});
    const auto deadline = Clock::now() + timeout;
    std::vector<SocketReadiness> readiness(sockets.size(), SocketReadiness::idle);
    while (true) {
        const int ready = ::poll(entries.data(), entries.size(), remaining_ms(deadline));
        if (ready == 0) return readiness;
        if (ready > 0) break;
        if (errno != EINTR) throw SocketError(describe("poll", errno));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // When both hang-up or error and readable are set, the socket counts as ended.
        if (entries[i].revents & (POLLHUP | POLLERR | POLLNVAL))
            readiness[i] = SocketReadiness::ended;
        else if (entries[i].revents & POLLIN)
            readiness[i] = SocketReadiness::readable;
    }
    return readiness;
}

Socket accept_connection(const Socket& listener, PeerAddress& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // accept4 makes the client non-blocking and close-on-exec in one call, which the read and
    // write paths above rely on.
    Socket client(::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&address), &length,
                            SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.valid()) return client;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    peer.ip = text;
    peer.port = ntohs(address.sin_port);
    return client;
}

Socket connect_tcp(const std::string& ip, std::uint16_t port, std::chrono::milliseconds timeout) {
    ensure_network_runtime();
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) throw SocketError(describe("socket", errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) throw SocketError("connect: invalid address");
    // A non-blocking connect usually returns EINPROGRESS; the socket turns writable once the
    // attempt ends either way, and SO_ERROR then tells success from failure.
    if (::connect(fd_of(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) throw SocketError(describe("connect", errno));
        wait_ready(fd_of(socket), POLLOUT, Clock::now() + timeout, "connect");
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd_of(socket), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) throw SocketError(describe("connect", error));
    }
    return socket;
}

int open_file_for_reading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Failures here throw std::system_error carrying the path, not SocketError.
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
    return fd;
}

void close_file(int fd) noexcept {
    if (fd >= 0) ::close(fd);
}

}  // namespace quillbay
