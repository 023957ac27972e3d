#include "head_waiter.h"

#include <algorithm>

#include "http_request.h"

namespace quillbay {
namespace {

// One read takes at most this much; a head is rarely larger, and what comes
// after it (the start of a body) travels on with the connection.
constexpr std::size_t READ_SIZE = 16 * 1024;

}  // namespace

void HeadWaiter::add(Socket socket, const PeerAddress& client, Clock::time_point accepted_at) {
    waiting_.push_back(WaitingConnection{std::move(socket), client, accepted_at, {}});
}

void HeadWaiter::append_sockets(std::vector<const Socket*>& sockets) const {
    for (const auto& connection : waiting_) sockets.push_back(&connection.socket);
}

Clock::time_point HeadWaiter::next_deadline() const {
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& connection : waiting_)
        earliest = std::min(earliest, connection.accepted_at + limits_.head_timeout);
    return earliest;
}

HeadWaiter::Outcome HeadWaiter::read_more(WaitingConnection& connection) {
    char chunk[READ_SIZE];
    std::size_t got = 0;
    try {
        got = connection.socket.receive_some(chunk, sizeof chunk, Clock::now());
    } catch (const SocketError& error) {
        return error.timed_out() ? Outcome::waiting : Outcome::dropped;
    }
    // A client that leaves before its first byte gets no reply at all; one
    // that leaves in the middle of its head is for the worker to judge.
    if (got == 0) return connection.received.empty() ? Outcome::dropped : Outcome::decided;
    const std::string_view fresh(chunk, got);
    connection.received.append(fresh);
    // The head can only be decided at a line end, or once a line outgrows
    // its limit; parsing only then keeps a trickling head from costing a
    // parse of everything received for every byte.
    const bool worth_parsing = fresh.find('\n') != std::string_view::npos ||
                               connection.received.size() > std::min(limits_.max_header_line, limits_.max_request_line);
    if (!worth_parsing) return Outcome::waiting;
    const HeadParse parse = parse_request_head(connection.received, limits_, false);
    return parse.status == HeadStatus::incomplete ? Outcome::waiting : Outcome::decided;
}

std::vector<WaitingConnection> HeadWaiter::collect(const std::vector<SocketReadiness>& readiness,
                                                   Clock::time_point now) {
    std::vector<WaitingConnection> decided;
    std::vector<WaitingConnection> still_waiting;
    still_waiting.reserve(waiting_.size());
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        WaitingConnection& connection = waiting_[i];
        Outcome outcome = Outcome::waiting;
        // Connections accepted after the wait have no readiness yet; a
        // browser's head usually arrives with the connection, so it is
        // read at once rather than one loop turn later.
        if (i >= readiness.size() || readiness[i] != SocketReadiness::idle) outcome = read_more(connection);
        if (outcome == Outcome::waiting && now >= connection.accepted_at + limits_.head_timeout)
            outcome = Outcome::dropped;
        // A dropped connection is closed with the old list below.
        if (outcome == Outcome::decided)
            decided.push_back(std::move(connection));
        else if (outcome == Outcome::waiting)
            still_waiting.push_back(std::move(connection));
    }
    waiting_ = std::move(still_waiting);
    return decided;
}

}  // namespace quillbay
