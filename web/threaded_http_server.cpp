#include "threaded_http_server.h"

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
    std::lock_guard lock(socket_mutex_);
    loop_active_ = false;
    if (socket_closed_) listener_.close();
}

void ThreadedHTTPServer::handle_request() {
    const auto started = Clock::now();
    // Accept only when a worker can take the connection at once; otherwise it
    // waits in the backlog, where the kernel holds it for free.
    if (!wait_for_idle_worker(ACCEPT_WAIT)) return;
    const auto left = ACCEPT_WAIT - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    if (left.count() <= 0) return;
    {
        std::lock_guard lock(socket_mutex_);
        if (socket_closed_) {
            loop_failed_ = true;
            return;
        }
    }
    try {
        if (!wait_for_connection(listener_, left)) return;
    } catch (const SocketError&) {
        loop_failed_ = true;  // the socket was shut down under the wait
        return;
    }
    PeerAddress client;
    Socket socket = accept_connection(listener_, client);
    if (!socket.valid()) return;
    dispatch(Job{std::move(socket), client, Clock::now()});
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

bool ThreadedHTTPServer::wait_for_idle_worker(std::chrono::milliseconds timeout) {
    std::unique_lock lock(pool_mutex_);
    return pool_changed_.wait_for(lock, timeout, [&] {
        return idle_workers_ > jobs_.size() || workers_.size() < limits_.max_workers || !is_running;
    }) && is_running;
}

void ThreadedHTTPServer::dispatch(Job job) {
    std::lock_guard lock(pool_mutex_);
    jobs_.push_back(std::move(job));
    if (idle_workers_ < jobs_.size() && workers_.size() < limits_.max_workers)
        workers_.emplace_back([this] { worker_loop(); });
    pool_changed_.notify_all();
}

void ThreadedHTTPServer::worker_loop() {
    std::unique_lock lock(pool_mutex_);
    while (true) {
        ++idle_workers_;
        pool_changed_.notify_all();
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
        Connection connection(std::move(job.socket), limits_, job.accepted_at);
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
