#include "threaded_http_server.h"

#include <algorithm>
#include <cstdio>

namespace quillbay {

ThreadedHTTPServer::ThreadedHTTPServer(const std::string& host, std::uint16_t port, HandlerFactory factory,
                                       ServerLimits limits)
    : factory_(std::move(factory)), limits_(limits) {
    listener_ = listen_tcp(host, port, LISTEN_BACKLOG);
    port_ = local_port(listener_);
    is_running = true;
}

ThreadedHTTPServer::~ThreadedHTTPServer() {
    shutdown();
    server_close();
    {
        std::lock_guard lock(pool_mutex_);
        pool_stopping_ = true;
    }
    pool_changed_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void ThreadedHTTPServer::serve_forever() {
    {
        std::lock_guard lock(socket_mutex_);
        if (socket_closed_) return;
        loop_active_ = true;
    }
    while (is_running && !loop_failed_) {
        handle_request();
        std::this_thread::sleep_for(LOOP_PAUSE);
    }
    // Heads still on their way are let go with the listener; complete ones
    // already handed to a worker run to their end.
    waiter_.clear();
    waiting_count_ = 0;
    std::lock_guard lock(socket_mutex_);
    loop_active_ = false;
    if (socket_closed_) listener_.close();
}

void ThreadedHTTPServer::handle_request() {
    {
        std::lock_guard lock(socket_mutex_);
        if (socket_closed_) {
            loop_failed_ = true;
            return;
        }
    }
    // While the waiting room is full, the listener is left alone and new
    // connections wait in the backlog, where the kernel holds them for free.
    const bool room = waiter_.size() + queued_jobs() < limits_.max_waiting_connections;
    std::vector<const Socket*> sockets;
    if (room) sockets.push_back(&listener_);
    waiter_.append_sockets(sockets);
    const auto now = Clock::now();
    auto timeout = ACCEPT_WAIT;
    if (const auto deadline = waiter_.next_deadline(); deadline - now < timeout)
        timeout = std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), std::chrono::milliseconds(0));
    std::vector<SocketReadiness> readiness;
    try {
        readiness = wait_readable(sockets, timeout);
    } catch (const SocketError&) {
        loop_failed_ = true;
        return;
    }
    if (room) {
        if (readiness.front() == SocketReadiness::ended) {
            loop_failed_ = true;  // the socket was shut down under the wait
            return;
        }
        const bool pending = readiness.front() == SocketReadiness::readable;
        readiness.erase(readiness.begin());
        // Readiness was taken before these join: they are read next time.
        if (pending) accept_pending();
    }
    for (auto& ready : waiter_.collect(readiness, Clock::now())) dispatch(std::move(ready));
    waiting_count_ = waiter_.size();
}

void ThreadedHTTPServer::accept_pending() {
    while (waiter_.size() + queued_jobs() < limits_.max_waiting_connections) {
        PeerAddress client;
        Socket socket = accept_connection(listener_, client);
        if (!socket.valid()) return;  // none left, or the system refused one
        waiter_.add(std::move(socket), client, Clock::now());
    }
}

void ThreadedHTTPServer::shutdown() { is_running = false; }

void ThreadedHTTPServer::server_close() {
    std::lock_guard lock(socket_mutex_);
    if (socket_closed_) return;
    socket_closed_ = true;
    // Shutting the socket down stops the listening and wakes a waiting loop;
    // the descriptor itself is closed once the loop no longer uses it, so
    // its number cannot be reused under the loop's feet.
    listener_.shutdown_both();
    if (!loop_active_) listener_.close();
}

std::size_t ThreadedHTTPServer::busy_workers() const {
    std::lock_guard lock(pool_mutex_);
    return busy_;
}

std::size_t ThreadedHTTPServer::queued_jobs() const {
    std::lock_guard lock(pool_mutex_);
    return jobs_.size();
}

void ThreadedHTTPServer::dispatch(Job job) {
    std::lock_guard lock(pool_mutex_);
    jobs_.push_back(std::move(job));
    if (idle_workers_ < jobs_.size() && workers_.size() < limits_.max_workers)
        workers_.emplace_back([this] { worker_loop(); });
    // Only workers wait here; one job needs one of them, and waking them all
    // would have every idle worker fight over the lock for each connection.
    pool_changed_.notify_one();
}

void ThreadedHTTPServer::worker_loop() {
    std::unique_lock lock(pool_mutex_);
    while (true) {
        ++idle_workers_;
        pool_changed_.wait(lock, [&] { return !jobs_.empty() || pool_stopping_; });
        --idle_workers_;
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        serve_connection(job);
        lock.lock();
        --busy_;
    }
}

void ThreadedHTTPServer::serve_connection(Job& job) {
    // One failure boundary per connection: whatever escapes the handler is
    // noted with the client's address and never ends the worker.
    try {
        Connection connection(std::move(job.socket), limits_, job.accepted_at, std::move(job.received));
        try {
            factory_(connection, job.client, *this);
        } catch (const SocketError&) {
            // The client went away or stalled; there is no one to answer.
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s:%u: %s\n", job.client.ip.c_str(), job.client.port, failure.what());
        }
        connection.finish();
    } catch (...) {
        std::fprintf(stderr, "%s:%u: unexpected failure\n", job.client.ip.c_str(), job.client.port);
    }
}

}  // namespace quillbay
