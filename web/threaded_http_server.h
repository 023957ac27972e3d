#pragma once
// The listener: accepts connections on one port and serves each on a bounded
// pool of workers, so one phone's long download never freezes the page for
// every other device. A connection gets a worker only once its request head
// has arrived; until then it waits on the listener's thread (HeadWaiter), so
// silent and trickling clients cannot take the workers from everyone else.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "head_waiter.h"
#include "server_limits.h"
#include "socket.h"

namespace quillbay {

class ThreadedHTTPServer;

// Serves one accepted connection (read, route, answer).
using HandlerFactory = std::function<void(Connection& connection, const PeerAddress& client, ThreadedHTTPServer& server)>;

class ThreadedHTTPServer {
public:
    // Binds with address reuse and listens; throws SocketError with the
    // system's description when that fails. Connections queue from here on.
    ThreadedHTTPServer(const std::string& host, std::uint16_t port, HandlerFactory factory,
                       ServerLimits limits = {});
    // Waits for requests still in flight.
    ~ThreadedHTTPServer();
    ThreadedHTTPServer(const ThreadedHTTPServer&) = delete;
    ThreadedHTTPServer& operator=(const ThreadedHTTPServer&) = delete;

    // Runs the accept loop until the running flag is cleared or the socket closed.
    void serve_forever();
    // One wait of at most a second: accepts what is pending, reads what the
    // waiting connections sent, and hands each complete head to a worker.
    // Runs on the serving thread only.
    void handle_request();
    // Clears the running flag; returns at once.
    void shutdown();
    // Closes the listening socket: new connections are refused at once,
    // requests in flight run to their end. Repeated calls do nothing.
    void server_close();

    std::atomic<bool> is_running{false};
    std::uint16_t port() const { return port_; }
    // Connections being served right now, and accepted ones still waiting
    // for their head (for tests and benchmarks).
    std::size_t busy_workers() const;
    std::size_t live_workers() const;
    std::size_t waiting_connections() const { return waiting_count_; }

private:
    using Job = WaitingConnection;
    struct Worker;
    struct QueuedJob {
        Job job;
        Clock::time_point queued_at;
    };
    void accept_pending();
    std::size_t queued_jobs() const;
    void dispatch(Job job);
    // Adds workers for jobs that have waited too long; returns when the
    // oldest job still waiting will have waited too long.
    Clock::time_point grow_pool(Clock::time_point now);
    void start_worker(Job job);  // pool_mutex_ held
    void reap_finished_workers();  // pool_mutex_ held; by the loop, once a worker has ended
    void worker_loop(Worker& self);
    void serve_connection(Job& job);

    HandlerFactory factory_;
    ServerLimits limits_;
    std::uint16_t port_ = 0;

    mutable std::mutex socket_mutex_;
    Socket listener_;
    bool socket_closed_ = false;
    bool loop_active_ = false;  // the loop still uses the socket; it closes it on exit
    std::atomic<bool> loop_failed_{false};
    HeadWaiter waiter_{limits_};  // the serving thread's alone
    std::atomic<std::size_t> waiting_count_{0};
    Clock::time_point next_growth_ = Clock::time_point::max();  // the serving thread's alone

    // Idle workers wait each on their own condition and are handed work
    // most recently idle first: the same few stay warm under load, and the
    // extra ones of a past burst fall idle and end.
    mutable std::mutex pool_mutex_;
    std::deque<QueuedJob> jobs_;
    // Mirrors of what the loop checks on every turn, read without the lock
    // so that a quiet pool costs the loop no lock at all.
    std::atomic<std::size_t> queued_count_{0};
    std::atomic<bool> worker_finished_{false};
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;
    std::size_t live_workers_ = 0;
    std::size_t prompt_workers_ = 0;
    std::size_t busy_ = 0;
    bool pool_stopping_ = false;
};

}  // namespace quillbay
