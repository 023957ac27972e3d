#include "threaded_http_server.h"

#include <algorithm>
#include <cstdio>

namespace quillbay {

struct ThreadedHTTPServer::Worker {
    std::condition_variable wake;
    std::optional<Job> job;  // handed over while idle, or taken from the queue
    bool finished = false;
    std::thread thread;
};

ThreadedHTTPServer::ThreadedHTTPServer(const std::string& host, std::uint16_t port, HandlerFactory factory,
                                       ServerLimits limits)
    : factory_(std::move(factory)), limits_(limits) {
    const std::size_t processors = std::thread::hardware_concurrency();
    prompt_workers_ = limits_.prompt_workers != 0 ? limits_.prompt_workers : std::max<std::size_t>(4, 2 * processors);
    prompt_workers_ = std::min(prompt_workers_, limits_.max_workers);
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
        for (auto& worker : workers_) worker->wake.notify_one();
    }
    // Workers finish their connections and the queue, then end; none starts
    // any more, since only the loop and dispatch start them.
    for (auto& worker : workers_) worker->thread.join();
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
    if (const auto deadline = std::min(waiter_.next_deadline(), next_growth_); deadline - now < timeout)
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
        if (pending) accept_pending();
    }
    for (auto& ready : waiter_.collect(readiness, Clock::now())) dispatch(std::move(ready));
    waiting_count_ = waiter_.size();
    next_growth_ = grow_pool(Clock::now());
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

std::size_t ThreadedHTTPServer::live_workers() const {
    std::lock_guard lock(pool_mutex_);
    return live_workers_;
}

std::size_t ThreadedHTTPServer::queued_jobs() const { return queued_count_; }

void ThreadedHTTPServer::dispatch(Job job) {
    std::unique_lock lock(pool_mutex_);
    if (!idle_.empty()) {
        Worker* worker = idle_.back();
        idle_.pop_back();
        worker->job = std::move(job);
        ++busy_;
        // Woken after the unlock, the worker does not stall on the lock
        // still held here. It cannot end meanwhile: it holds a job, and only
        // this thread removes finished workers.
        lock.unlock();
        worker->wake.notify_one();
    } else if (live_workers_ < prompt_workers_) {
        start_worker(std::move(job));
    } else {
        jobs_.push_back({std::move(job), Clock::now()});
        ++queued_count_;
    }
}

Clock::time_point ThreadedHTTPServer::grow_pool(Clock::time_point now) {
    if (queued_count_ == 0 && !worker_finished_) return Clock::time_point::max();
    std::lock_guard lock(pool_mutex_);
    reap_finished_workers();
    while (!jobs_.empty() && live_workers_ < limits_.max_workers &&
           now >= jobs_.front().queued_at + limits_.worker_growth_delay) {
        Job job = std::move(jobs_.front().job);
        jobs_.pop_front();
        --queued_count_;
        start_worker(std::move(job));
    }
    if (jobs_.empty() || live_workers_ >= limits_.max_workers) return Clock::time_point::max();
    return jobs_.front().queued_at + limits_.worker_growth_delay;
}

void ThreadedHTTPServer::start_worker(Job job) {
    auto worker = std::make_unique<Worker>();
    worker->job = std::move(job);
    Worker& self = *worker;
    workers_.push_back(std::move(worker));
    ++live_workers_;
    ++busy_;
    self.thread = std::thread([this, &self] { worker_loop(self); });
}

void ThreadedHTTPServer::reap_finished_workers() {
    worker_finished_ = false;
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();  // it has left the pool; only its return is left
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void ThreadedHTTPServer::worker_loop(Worker& self) {
    std::unique_lock lock(pool_mutex_);
    while (true) {
        if (!self.job && !jobs_.empty()) {
            self.job = std::move(jobs_.front().job);
            jobs_.pop_front();
            --queued_count_;
            ++busy_;
        }
        if (!self.job) {
            if (pool_stopping_) break;
            idle_.push_back(&self);
            const bool handed = self.wake.wait_for(lock, limits_.worker_idle_exit,
                                                   [&] { return self.job.has_value() || pool_stopping_; });
            if (!self.job) {
                idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
                if (pool_stopping_ || (!handed && live_workers_ > prompt_workers_)) break;
                continue;
            }
        }
        lock.unlock();
        serve_connection(*self.job);
        self.job.reset();
        lock.lock();
        --busy_;
    }
    --live_workers_;
    self.finished = true;
    worker_finished_ = true;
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
