#pragma once
// Connections whose request head is still on its way. They wait here, all on
// the listener's one thread, instead of each holding a worker: a silent or
// trickling client then costs a socket and the few bytes it has sent, not a
// thread, so a crowd of them cannot keep a browser's request from the
// workers. A connection leaves once its head is decided (complete, refused,
// or ended by the client) and is dropped without reply at its head deadline.
#include <cstddef>
#include <string>
#include <vector>

#include "server_limits.h"
#include "socket.h"

namespace quillbay {

struct WaitingConnection {
    Socket socket;
    PeerAddress client;
    Clock::time_point accepted_at;
    std::string received;  // every byte read so far; the worker goes on from here
};

class HeadWaiter {
public:
    explicit HeadWaiter(const ServerLimits& limits) : limits_(limits) {}

    void add(Socket socket, const PeerAddress& client, Clock::time_point accepted_at);
    std::size_t size() const { return waiting_.size(); }

    // The sockets to wait on, in the order collect() takes their readiness.
    void append_sockets(std::vector<const Socket*>& sockets) const;
    // The earliest head deadline, or Clock::time_point::max() when none waits.
    Clock::time_point next_deadline() const;

    // After a wait: reads what the ready and the newly added connections
    // sent and returns those whose head is decided; drops the ones the
    // client closed without a byte, the ones that failed and the ones past
    // their deadline.
    std::vector<WaitingConnection> collect(const std::vector<SocketReadiness>& readiness, Clock::time_point now);

    // Lets every waiting connection go (the listener stops).
    void clear() { waiting_.clear(); }

private:
    enum class Outcome { waiting, decided, dropped };
    Outcome read_more(WaitingConnection& connection);

    const ServerLimits& limits_;
    std::vector<WaitingConnection> waiting_;
};

}  // namespace quillbay
