#pragma once
// One accepted connection: reading its request head and body with the
// time-outs that keep slow or silent clients from holding a worker, and
// writing the response without a buffer of our own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_request.h"
#include "server_limits.h"
#include "socket.h"

namespace quillbay {

class Connection {
public:
    // `received`: bytes already read from the socket, the head's start.
    Connection(Socket socket, const ServerLimits& limits, Clock::time_point accepted_at,
               std::string received = {});

    // Reads until the head is complete, refused or abandoned. A client that
    // does not finish its head in time counts as silent.
    HeadParse read_head();

    // Body bytes: first those read along with the head, then from the socket.
    // Returns 0 at the end of the stream; throws when nothing arrives for the
    // idle time-out.
    std::size_t read_body(char* buffer, std::size_t size);

    void write(std::string_view bytes);
    std::size_t send_file_piece(int file_descriptor, std::uint64_t offset, std::size_t count);

    // Ends the response. A request read to its end, with nothing more on
    // the way, is simply closed: the FIN follows the response. Otherwise the
    // FIN is sent and what the client still sends is read for a short
    // while, so unread request bytes do not turn the close into a reset that
    // would destroy the response on its way.
    void finish() noexcept;

    const ServerLimits& limits() const { return limits_; }
    Socket& socket() { return socket_; }

private:
    Socket socket_;
    const ServerLimits& limits_;
    Clock::time_point accepted_at_;
    std::string buffer_;
    std::size_t body_start_ = 0;
    // Body bytes the head announced and the handler has not read yet; none
    // while the head is unread, refused, or announces a body of unknown length.
    std::optional<std::uint64_t> body_left_;
    bool responded_ = false;

    bool request_read_whole() const;
    std::size_t read_body_bytes(char* buffer, std::size_t size);
};

}  // namespace quillbay
