// Winsock under the same interface as socket_posix.cpp. Sockets are
// non-blocking and waited on with select(); none is inherited by a child
// process (the firewall command must not keep the port open).
// The accept loop waits on every connection whose head is on its way (up to
// the waiting room's size) with one select(); Winsock's sets hold only 64
// sockets unless told otherwise.
#define FD_SETSIZE 1024
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "path_text.h"
#include "socket.h"
#include "windows_text.h"

namespace quillbay {
namespace {

constexpr std::intptr_t NO_SOCKET = -1;

std::string describe(const char* call, int error) { return std::string(call) + ": " + windows_error_text(error); }

SOCKET raw(const Socket& socket) { return static_cast<SOCKET>(socket.handle()); }

Socket adopt(SOCKET handle) {
    if (handle == INVALID_SOCKET) return Socket(NO_SOCKET);
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    u_long on = 1;
    ::ioctlsocket(handle, FIONBIO, &on);
    return Socket(static_cast<std::intptr_t>(handle));
}

Socket new_socket(int type, int protocol) {
    return adopt(::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

timeval remaining(Clock::time_point deadline) {
    const auto left = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count());
    const long long capped = std::min<long long>(left, 1'000'000'000LL);
    return timeval{static_cast<long>(capped / 1'000'000), static_cast<long>(capped % 1'000'000)};
}

enum class Ready { read, write };

// Waits until the socket is ready; false on time-out. A failed connect shows
// up only in the exception set, so a wait for writing watches that too.
bool wait_ready(SOCKET socket, Ready what, Clock::time_point deadline) {
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socket, &wanted);
    if (what == Ready::write) FD_SET(socket, &failed);
    timeval timeout = remaining(deadline);
    const int ready = ::select(0, what == Ready::read ? &wanted : nullptr, what == Ready::write ? &wanted : nullptr,
                               what == Ready::write ? &failed : nullptr, &timeout);
    if (ready == SOCKET_ERROR) throw SocketError(describe("select", ::WSAGetLastError()));
    return ready > 0;
}

void wait_or_throw(SOCKET socket, Ready what, Clock::time_point deadline, const char* call) {
    if (!wait_ready(socket, what, deadline)) throw SocketError(std::string(call) + ": timed out", true);
}

sockaddr_in ipv4_address(const std::string& ip, std::uint16_t port, const char* call) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
        throw SocketError(std::string(call) + ": invalid address " + ip);
    return address;
}

}  // namespace

Socket::Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = NO_SOCKET; }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = NO_SOCKET;
    }
    return *this;
}

Socket::~Socket() { close(); }

bool Socket::valid() const { return handle_ != NO_SOCKET; }

std::size_t Socket::receive_some(char* buffer, std::size_t size, Clock::time_point deadline) {
    const int wanted = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    while (true) {
        const int got = ::recv(raw(*this), buffer, wanted, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) throw SocketError(describe("recv", error));
        wait_or_throw(raw(*this), Ready::read, deadline, "recv");
    }
}

void Socket::send_all(std::string_view bytes, std::chrono::milliseconds idle_timeout) {
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
        const int sent = ::send(raw(*this), bytes.data(), chunk, 0);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        const int error = ::WSAGetLastError();
        if (sent < 0 && error == WSAEWOULDBLOCK) {
            wait_or_throw(raw(*this), Ready::write, Clock::now() + idle_timeout, "send");
            continue;
        }
        throw SocketError(describe("send", error));
    }
}

// Windows has no sendfile() for a non-blocking socket with deadlines, so the
// piece goes through a buffer.
std::size_t Socket::send_file_piece(int file, std::uint64_t offset, std::size_t count,
                                    std::chrono::milliseconds idle_timeout) {
    constexpr std::size_t BUFFER_SIZE = 64 * 1024;
    const auto buffer = std::make_unique<char[]>(BUFFER_SIZE);
    if (::_lseeki64(file, static_cast<long long>(offset), SEEK_SET) < 0)
        throw std::system_error(errno, std::generic_category(), "seek");
    std::size_t total = 0;
    while (total < count) {
        const int got = ::_read(file, buffer.get(), static_cast<unsigned>(std::min(BUFFER_SIZE, count - total)));
        if (got < 0) throw std::system_error(errno, std::generic_category(), "read");
        if (got == 0) break;  // the file ended before its announced size
        send_all(std::string_view(buffer.get(), static_cast<std::size_t>(got)), idle_timeout);
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// Winsock has no such option; its file sends are left as they are.
void Socket::hold_partial_segments(bool) noexcept {}

// The socket is non-blocking, so the peek returns at once.
bool Socket::input_pending() const noexcept {
    char byte = 0;
    return valid() && ::recv(raw(*this), &byte, 1, MSG_PEEK) > 0;
}

void Socket::shutdown_send() noexcept {
    if (valid()) ::shutdown(raw(*this), SD_SEND);
}

void Socket::shutdown_both() noexcept {
    if (!valid()) return;
    // Windows keeps a listening socket listening through shutdown(); only
    // closing it stops that, and closing is left to the thread that waits on
    // it. A connection of our own ends that thread's wait at once.
    sockaddr_in address{};
    int length = sizeof address;
    const bool listening = [&] {
        BOOL accepting = FALSE;
        int size = sizeof accepting;
        return ::getsockopt(raw(*this), SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&accepting), &size) == 0 &&
               accepting;
    }();
    if (listening && ::getsockname(raw(*this), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        try {
            Socket wake = connect_tcp("127.0.0.1", ::ntohs(address.sin_port), std::chrono::milliseconds(500));
        } catch (const SocketError&) {
            // Nothing waits, or the backlog is full: the wait ends on its own.
        }
        return;
    }
    ::shutdown(raw(*this), SD_BOTH);
}

void Socket::close() noexcept {
    if (valid()) ::closesocket(raw(*this));
    handle_ = NO_SOCKET;
}

NetworkRuntime::NetworkRuntime() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw SocketError("WSAStartup failed");
}
NetworkRuntime::~NetworkRuntime() { ::WSACleanup(); }
void ensure_network_runtime() { static NetworkRuntime runtime; }

Socket listen_tcp(const std::string& host, std::uint16_t port, int backlog) {
    ensure_network_runtime();
    Socket socket = new_socket(SOCK_STREAM, IPPROTO_TCP);
    if (!socket.valid()) throw SocketError(describe("socket", ::WSAGetLastError()));
    // SO_REUSEADDR would let another program bind the same port on Windows;
    // exclusive use is what lets a second start on a taken port fail. A port
    // whose old connections wait out their time is free to bind here anyway.
    const BOOL on = TRUE;
    ::setsockopt(raw(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    const sockaddr_in address = ipv4_address(host, port, "bind");
    if (::bind(raw(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw SocketError(describe("bind", ::WSAGetLastError()));
    if (::listen(raw(socket), backlog) != 0) throw SocketError(describe("listen", ::WSAGetLastError()));
    return socket;
}

std::uint16_t local_port(const Socket& socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(raw(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw SocketError(describe("getsockname", ::WSAGetLastError()));
    return ::ntohs(address.sin_port);
}

bool wait_for_connection(const Socket& listener, std::chrono::milliseconds timeout) {
    if (!listener.valid()) throw SocketError("select: listening socket closed");
    return wait_ready(raw(listener), Ready::read, Clock::now() + timeout);
}

// select() rather than WSAPoll(): under this loop wine's WSAPoll ended its
// server with a failed assertion. Readable covers a pending connection,
// bytes, and an orderly close or reset (the next read reports those).
std::vector<SocketReadiness> wait_readable(const std::vector<const Socket*>& sockets,
                                           std::chrono::milliseconds timeout) {
    if (sockets.size() > FD_SETSIZE) throw SocketError("select: too many sockets");
    fd_set readable;
    FD_ZERO(&readable);
    for (const Socket* socket : sockets) FD_SET(raw(*socket), &readable);
    timeval wait = remaining(Clock::now() + timeout);
    const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR) throw SocketError(describe("select", ::WSAGetLastError()));
    std::vector<SocketReadiness> readiness(sockets.size(), SocketReadiness::idle);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (FD_ISSET(raw(*sockets[i]), &readable)) readiness[i] = SocketReadiness::readable;
    }
    return readiness;
}

Socket accept_connection(const Socket& listener, PeerAddress& peer) {
    sockaddr_in address{};
    int length = sizeof address;
    Socket client = adopt(::accept(raw(listener), reinterpret_cast<sockaddr*>(&address), &length));
    if (!client.valid()) return client;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    peer.ip = text;
    peer.port = ::ntohs(address.sin_port);
    return client;
}

Socket connect_tcp(const std::string& ip, std::uint16_t port, std::chrono::milliseconds timeout) {
    ensure_network_runtime();
    Socket socket = new_socket(SOCK_STREAM, IPPROTO_TCP);
    if (!socket.valid()) throw SocketError(describe("socket", ::WSAGetLastError()));
    const sockaddr_in address = ipv4_address(ip, port, "connect");
    if (::connect(raw(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) throw SocketError(describe("connect", error));
        wait_or_throw(raw(socket), Ready::write, Clock::now() + timeout, "connect");
        int failure = 0;
        int length = sizeof failure;
        ::getsockopt(raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &length);
        if (failure != 0) throw SocketError(describe("connect", failure));
    }
    return socket;
}

int open_file_for_reading(const std::filesystem::path& path) {
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path_to_utf8(path));
    return fd;
}

void close_file(int fd) noexcept {
    if (fd >= 0) ::_close(fd);
}

}  // namespace quillbay
