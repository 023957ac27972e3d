/*
 * Runs the folder share as an HTTP server on a detached serving thread. State lives behind a
 * shared_ptr, so detached threads and requests in flight outlive the FileSharer. start blocks
 * until the server is built and returns the addresses. stop returns at once after launching two
 * threads: a stop thread that shuts the server down and posts its id to the StopNotices queue, and
 * a watcher that waits for that post and reports the final status. A later start first waits for
 * those watchers, so status messages arrive in order.
 */
#include "file_sharer.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "default_paths.h"
#include "firewall.h"
#include "local_addresses.h"
#include "stop_notices.h"
#include "web/file_share_handler.h"
#include "web/path_text.h"
#include "web/socket.h"
#include "web/threaded_http_server.h"

namespace quillbay {
namespace {

using namespace std::chrono_literals;

constexpr auto WAKE_UP_TIMEOUT = 1000ms;
constexpr auto SERVING_THREAD_WAIT = 3000ms;
constexpr auto WATCHER_WAIT = 5000ms;
// A start waits this long for earlier stops to report their end, so their
// "stopped" message can never arrive after the new share says it runs.
constexpr auto START_WAITS_FOR_STOPS = 6000ms;
constexpr std::string_view WAKE_UP_REQUEST = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";

// The serving thread runs detached; this is the handle others wait on.
class ServingThread {
public:
    // Sets the flag under the lock and notifies after releasing it; a waiter's predicate then sees
    // done_ true.
    void mark_done() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }
    bool running() const {
        std::lock_guard lock(mutex_);
        return !done_;
    }
    // Returns true when the thread finished within the timeout, false when it did not; the callers
    // in this file do not use the result.
    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

// The default output: each line is flushed at once, so it appears without waiting for the buffer
// to fill.
void print_to_stdout(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Wakes a serving loop that waits for a connection; errors do not matter.
void send_wake_up_request(int port) {
    try {
        // The cast to 16 bits keeps the value, since start only stores ports in 1..65535.
        Socket socket = connect_tcp("127.0.0.1", static_cast<std::uint16_t>(port), WAKE_UP_TIMEOUT);
        socket.send_all(WAKE_UP_REQUEST, WAKE_UP_TIMEOUT);
    } catch (...) {
    }
}

// Turns any captured exception into text; exceptions not derived from std::exception become
// "unknown error".
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

struct FileSharer::State {
    // Empty fields of the options get their defaults here, so the rest of the code calls
    // options.output and uses default_share_path without checks.
    explicit State(FileSharerOptions given) : options(std::move(given)) {
        if (options.default_share_path.empty()) options.default_share_path = default_share_path();
        if (!options.output) options.output = print_to_stdout;
    }

    FileSharerOptions options;

    // Guards the fields below; never held across waits or the callback.
    mutable std::mutex mutex;
    std::shared_ptr<ThreadedHTTPServer> server;
    std::shared_ptr<ServingThread> server_thread;
    std::string shared_path;
    int port = DEFAULT_PORT;
    bool is_running = false;
    StatusCallback status_callback;
    // Counts stop watchers still running; start waits on watcher_ended for it to reach zero.
    int watchers_running = 0;
    std::condition_variable watcher_ended;

    // Held while the callback runs, so the owner can wait for a running
    // callback to return before it goes away.
    std::recursive_mutex callback_mutex;
    // Set only by the destructor; once set, no further callback runs.
    bool callback_retired = false;

    StopNotices queue;

    // Copies the callback under mutex but calls it outside that lock, holding only callback_mutex.
    // A callback may therefore call the getters, and the destructor, by taking callback_mutex,
    // waits for a call under way.
    void update_status(const std::string& message, bool running) {
        StatusCallback callback;
        {
            std::lock_guard lock(mutex);
            is_running = running;
            callback = status_callback;
        }
        std::lock_guard calling(callback_mutex);
        if (callback && !callback_retired) callback(message, running);
    }

    void print(const std::string& line) const { options.output(line); }

    // A firewall step given in the options replaces the real one.
    void allow_firewall(int chosen_port) const {
        if (options.allow_firewall_access) {
            options.allow_firewall_access(chosen_port);
        } else {
            allow_firewall_access(chosen_port, options.output);
        }
    }

    // Gives up after START_WAITS_FOR_STOPS even when watchers are still running; the start then
    // goes ahead anyway.
    void wait_for_earlier_stops() {
        std::unique_lock lock(mutex);
        watcher_ended.wait_for(lock, START_WAITS_FOR_STOPS, [&] { return watchers_running == 0; });
    }

    // Body of the stop thread.
    void stop_server_safe(std::uint64_t stop_id) {
        // Works on a snapshot of the server, thread and port taken under the lock, so a later
        // start cannot swap what is being stopped.
        std::shared_ptr<ThreadedHTTPServer> stopping_server;
        std::shared_ptr<ServingThread> stopping_thread;
        int stopping_port = 0;
        {
            std::lock_guard lock(mutex);
            stopping_server = server;
            stopping_thread = server_thread;
            stopping_port = port;
        }
        try {
            if (stopping_server) {
                // The flag is cleared and a request sent before shutdown, so a loop waiting for a
                // connection wakes up. server_close follows. The serving thread then gets up to
                // SERVING_THREAD_WAIT to mark itself done.
                stopping_server->is_running = false;
                send_wake_up_request(stopping_port);
                stopping_server->shutdown();
                stopping_server->server_close();
            }
            if (stopping_thread && stopping_thread->running()) stopping_thread->wait_for(SERVING_THREAD_WAIT);
        } catch (...) {
            print("停止服务器时出错: " + describe(std::current_exception()));
        }
        {
            // Only the share this stop took down is forgotten: a share
            // started in the meantime stays known.
            std::lock_guard lock(mutex);
            if (server == stopping_server) server.reset();
            if (server_thread == stopping_thread) server_thread.reset();
        }
        // Posted whether or not the teardown threw, so the watcher hears of this stop either way.
        queue.post(stop_id);
    }

    // Body of the watcher thread.
    void wait_for_stop(std::uint64_t stop_id, const std::shared_ptr<ThreadedHTTPServer>& stopping_server) {
        // When no post arrives within WATCHER_WAIT, the stop is reported as forced and the share
        // forgotten here, but only if no newer server has replaced it.
        if (queue.wait(stop_id, WATCHER_WAIT)) {
            update_status("已停止", false);
        } else {
            {
                std::lock_guard lock(mutex);
                if (server == stopping_server) {
                    server.reset();
                    server_thread.reset();
                }
            }
            update_status("已停止（强制）", false);
        }
        {
            std::lock_guard lock(mutex);
            // Decremented only after the final status, so a start waiting in
            // wait_for_earlier_stops reports after this share's stop message.
            --watchers_running;
        }
        watcher_ended.notify_all();
    }
};

FileSharer::FileSharer() : FileSharer(FileSharerOptions{}) {}

FileSharer::FileSharer(FileSharerOptions options) : state_(std::make_shared<State>(std::move(options))) {}

FileSharer::~FileSharer() {
    // Messages of stops still under way must not reach an owner that is gone.
    {
        // Taking callback_mutex waits for a callback already running on another thread to return
        // before the callback is retired.
        std::lock_guard calling(state_->callback_mutex);
        state_->callback_retired = true;
    }
    std::shared_ptr<ThreadedHTTPServer> server;
    std::shared_ptr<ServingThread> thread;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
        thread = state_->server_thread;
    }
    if (server) {
        server->shutdown();
        server->server_close();
    }
    // Waits at most SERVING_THREAD_WAIT; the destructor goes on even if the loop has not finished.
    if (thread) thread->wait_for(SERVING_THREAD_WAIT);
    // Letting go of the listener waits for requests in flight (a long
    // download, say); that happens on a thread of its own, never here.
    if (server) std::thread([released = std::move(server)] {}).detach();
}

void FileSharer::set_status_callback(StatusCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->status_callback = std::move(callback);
}

bool FileSharer::is_running() const {
    std::lock_guard lock(state_->mutex);
    return state_->is_running;
}

std::string FileSharer::shared_path() const {
    std::lock_guard lock(state_->mutex);
    return state_->shared_path;
}

int FileSharer::port() const {
    std::lock_guard lock(state_->mutex);
    return state_->port;
}

StartOutcome FileSharer::start(const std::string& path, std::optional<long long> port) {
    auto& state = *state_;
    // Waiting first lets a previous share's stop report before this start's status.
    state.wait_for_earlier_stops();

    // An empty or missing path falls back to the default folder. An absent port or one outside
    // 1..65535 becomes DEFAULT_PORT, e.g. 70000 gives DEFAULT_PORT while 8080 stays 8080.
    std::string folder = !path.empty() && path_text_exists(path) ? path : state.options.default_share_path;
    const int chosen_port = port && *port >= 1 && *port <= 65535 ? static_cast<int>(*port) : DEFAULT_PORT;
    {
        std::lock_guard lock(state.mutex);
        state.shared_path = folder;
        state.port = chosen_port;
    }

    // Checked again because the default folder may itself be missing.
    if (!path_text_exists(folder)) {
        const std::string reason = "路径不存在: " + folder;
        state.update_status(reason, false);
        return {false, {}, reason};
    }

    std::error_code error;
    const auto folder_path = path_from_utf8(folder);
    // A path naming a file shares the folder that holds it, e.g. "/data/a.txt" becomes "/data"; a
    // bare file name with no parent becomes ".".
    if (!folder.empty() && !std::filesystem::is_directory(folder_path, error)) {
        const auto parent = folder_path.parent_path();
        folder = parent.empty() ? "." : path_to_utf8(parent);
        {
            std::lock_guard lock(state.mutex);
            state.shared_path = folder;
        }
        state.print("注意：共享的是文件所在目录，路径已自动调整为: " + folder);
    }

    try {
        // Each request reads the share root afresh; a request that outlives
        // the service simply ends.
        std::weak_ptr<State> weak_state = state_;
        // Holds only a weak_ptr and copies shared_path under the lock for each request. New
        // requests therefore use whatever root a later start set, and a request arriving after
        // State is gone is dropped.
        auto factory = [weak_state](Connection& connection, const PeerAddress& client, ThreadedHTTPServer&) {
            const auto owner = weak_state.lock();
            if (!owner) return;
            std::string root;
            {
                std::lock_guard lock(owner->mutex);
                root = owner->shared_path;
            }
            FileShareHandler handler(connection, client, std::move(root));
            handler.handle();
        };
        auto server =
            std::make_shared<ThreadedHTTPServer>("0.0.0.0", static_cast<std::uint16_t>(chosen_port), std::move(factory));
        {
            std::lock_guard lock(state.mutex);
            state.server = server;
        }

        state.allow_firewall(chosen_port);

        auto serving = std::make_shared<ServingThread>();
        // Detached; its end is seen only through the ServingThread flag, which is set even when
        // the loop ends in an exception.
        std::thread([server, serving] {
            try {
                server->serve_forever();
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "serving loop ended: %s\n", failure.what());
            }
            serving->mark_done();
        }).detach();
        {
            std::lock_guard lock(state.mutex);
            state.server_thread = serving;
        }

        StartResult result;
        result.port = chosen_port;
        result.folder = folder;
        result.local_url = "http://localhost:" + std::to_string(chosen_port);
        for (const auto& address : get_all_local_ips()) {
            result.network_urls.push_back("http://" + address + ":" + std::to_string(chosen_port));
        }
        // This is the only place is_running becomes true, and stop acts on that flag.
        state.update_status("运行中 (端口 " + std::to_string(chosen_port) + ")", true);
        return {true, std::move(result), {}};
    } catch (...) {
        const std::string reason = describe(std::current_exception());
        state.update_status("启动失败: " + reason, false);
        return {false, {}, reason};
    }
}

void FileSharer::stop() {
    auto state = state_;
    {
        std::unique_lock lock(state->mutex);
        // With nothing running, stop still reports "已停止" with the flag false, so show_status in
        // the window resets the buttons.
        if (!state->is_running) {
            lock.unlock();
            state->update_status("已停止", false);
            return;
        }
    }
    // The in-progress message carries running true, so is_running stays set until the watcher
    // reports.
    state->update_status("正在停止...", true);

    std::shared_ptr<ThreadedHTTPServer> stopping_server;
    {
        std::lock_guard lock(state->mutex);
        stopping_server = state->server;
        // Counted before either thread starts, so a start made right after this call already waits
        // for this watcher.
        ++state->watchers_running;
    }
    // The id from expect is the one stop_server_safe posts and wait_for_stop waits for.
    const auto stop_id = state->queue.expect();
    std::thread([state, stop_id] { state->stop_server_safe(stop_id); }).detach();
    // The caller keeps no reference: the last one to go waits for requests
    // in flight, and that must never be the GUI thread.
    std::thread([state, stop_id, server = std::move(stopping_server)] {
        state->wait_for_stop(stop_id, server);
    }).detach();
}


}  // namespace quillbay
