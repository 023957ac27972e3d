/*
 * Wraps one accepted socket and keeps the byte bookkeeping between the request and the response.
 * read_head grows buffer_ until the parser gives a verdict, then records where the body starts
 * inside buffer_ and how many body bytes the head announced. read_body hands out those leftover
 * bytes first, then reads from the socket, counting the announced amount down. write and
 * send_file_piece mark that a response has begun. finish, called last, uses those three facts to
 * choose between a plain close and a shutdown followed by draining.
 */
#include "connection.h"

#include <algorithm>
#include <cstring>

namespace quillbay {
namespace {

// Transfer-Encoding leaves the length unknown. A missing Content-Length means an empty body, 0.
// Otherwise the result is whatever parse_content_length yields.
std::optional<std::uint64_t> announced_body(const RequestHead& head) {
    if (head.header("Transfer-Encoding")) return std::nullopt;
    const auto length = head.header("Content-Length");
    return length ? parse_content_length(*length) : std::uint64_t{0};
}

}  // namespace

Connection::Connection(Socket socket, const ServerLimits& limits, Clock::time_point accepted_at,
                       std::string received)
    : socket_(std::move(socket)), limits_(limits), accepted_at_(accepted_at), buffer_(std::move(received)) {}

HeadParse Connection::read_head() {
    // The deadline counts from accept time and is not renewed per read, so a head trickled in
    // small pieces still has to finish within head_timeout.
    const auto deadline = accepted_at_ + limits_.head_timeout;
    char chunk[8192];
    bool at_eof = false;
    while (true) {
        // The whole buffer is parsed again each round; `at_eof` tells the parser that no more
        // bytes will come.
        HeadParse parse = parse_request_head(buffer_, limits_, at_eof);
        if (parse.status != HeadStatus::incomplete) {
            body_start_ = parse.consumed;
            // Only a complete head sets the body count. A refused head leaves it empty, so the
            // request never counts as read whole and finish() drains.
            if (parse.status == HeadStatus::complete) body_left_ = announced_body(parse.head);
            return parse;
        }
        if (at_eof) {
            parse.status = HeadStatus::silent;
            return parse;
        }
        std::size_t got = 0;
        try {
            // A socket failure, the head time-out included, discards the partial parse and reports
            // the client as silent.
            got = socket_.receive_some(chunk, sizeof chunk, deadline);
        } catch (const SocketError&) {
            HeadParse dropped;
            dropped.status = HeadStatus::silent;
            return dropped;
        }
        // A 0-byte read means the peer closed; the next round parses once more with at_eof set.
        if (got == 0)
            at_eof = true;
        else
            buffer_.append(chunk, got);
    }
}

std::size_t Connection::read_body(char* buffer, std::size_t size) {
    const std::size_t got = read_body_bytes(buffer, size);
    // min keeps the count from wrapping when buffered bytes beyond the body are returned: 10 left
    // and 16 read gives 0.
    if (body_left_) *body_left_ -= std::min<std::uint64_t>(*body_left_, got);
    return got;
}

std::size_t Connection::read_body_bytes(char* buffer, std::size_t size) {
    if (body_start_ < buffer_.size()) {
        const std::size_t take = std::min(size, buffer_.size() - body_start_);
        std::memcpy(buffer, buffer_.data() + body_start_, take);
        body_start_ += take;
        // Once the leftovers are used up, the buffer is emptied and the offset reset, so
        // request_read_whole sees nothing pending.
        if (body_start_ == buffer_.size()) {
            buffer_.clear();
            body_start_ = 0;
        }
        return take;
    }
    // Each socket read gets a fresh idle deadline.
    return socket_.receive_some(buffer, size, Clock::now() + limits_.idle_timeout);
}

bool Connection::request_read_whole() const {
    return body_left_ == std::uint64_t{0} && body_start_ >= buffer_.size();
}

void Connection::finish() noexcept {
    // Responded, body consumed and nothing more arriving: the function returns without a shutdown.
    if (responded_ && request_read_whole() && !socket_.input_pending()) return;
    socket_.shutdown_send();
    // Without a response there is nothing to protect from a reset: a silent
    // or stalled client is let go at once.
    if (!responded_) return;
    // Draining stops at LINGER_TIME, at LINGER_BYTES, or at the client's FIN, whichever comes
    // first. Socket errors are swallowed because the function is noexcept.
    const auto deadline = Clock::now() + LINGER_TIME;
    char sink[16384];
    std::size_t drained = 0;
    try {
        while (drained < LINGER_BYTES) {
            const std::size_t got = socket_.receive_some(sink, sizeof sink, deadline);
            if (got == 0) break;
            drained += got;
        }
    } catch (const SocketError&) {
    }
}

void Connection::write(std::string_view bytes) {
    // Set before sending, so even a send that fails part-way counts as a response and finish()
    // lingers.
    responded_ = true;
    socket_.send_all(bytes, limits_.idle_timeout);
}

std::size_t Connection::send_file_piece(int file_descriptor, std::uint64_t offset, std::size_t count) {
    responded_ = true;
    return socket_.send_file_piece(file_descriptor, offset, count, limits_.idle_timeout);
}

}  // namespace quillbay
