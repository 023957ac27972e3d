// Stopping a share while fifty clients download and upload: nothing
// crashes, the port refuses new connections at once and is free again for a
// new start, every request already taken runs to its end, and no upload
// leaves a temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "http_client.h"
#include "share/file_sharer.h"
#include "temp_folder.h"
#include "web/file_system.h"

namespace quillbay::testing {
namespace {

// A gate the client threads wait at until the share has stopped.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

std::size_t temporary_files(const TempFolder& share) {
    std::size_t count = 0;
    for (const auto& name : share.names()) count += is_upload_temp_name(name);
    return count;
}

struct Outcome {
    std::mutex mutex;
    std::vector<std::string> problems;
    void note(const std::string& problem) {
        std::lock_guard lock(mutex);
        problems.push_back(problem);
    }
};

TEST(StopUnderLoad, FiftyClientsDownloadingAndUploadingWhileTheShareStops) {
    constexpr int UPLOADERS = 25;
    constexpr int DOWNLOADERS = 25;
    TempFolder home;
    TempFolder share;
    const std::string content(2 * 1024 * 1024, 'd');
    share.write("big.bin", content);

    std::mutex status_mutex;
    std::condition_variable status_changed;
    std::vector<std::string> statuses;
    FileSharerOptions options;
    options.default_share_path = home.text();
    options.output = [](const std::string&) {};
    options.allow_firewall_access = [](int) {};
    FileSharer sharer(options);
    sharer.set_status_callback([&](const std::string& message, bool) {
        {
            std::lock_guard lock(status_mutex);
            statuses.push_back(message);
        }
        status_changed.notify_all();
    });
    const std::uint16_t port = [] {
        Socket probe = listen_tcp("0.0.0.0", 0, 1);
        return local_port(probe);
    }();
    ASSERT_TRUE(sharer.start(share.text(), port).success);

    Gate stopped;
    Outcome outcome;
    std::atomic<int> downloads_sent{0};
    std::vector<std::thread> clients;
    // Uploaders first: each is under way with its temporary file before the
    // stop; the even ones finish after it, the odd ones reset.
    for (int i = 0; i < UPLOADERS; ++i) {
        clients.emplace_back([&, i] {
            const std::string name = "up" + std::to_string(i) + ".bin";
            const std::string body = upload_body(name, std::string(512 * 1024, static_cast<char>('a' + i % 26)));
            try {
                Socket socket = connect_tcp("127.0.0.1", port, 10s);
                socket.send_all(upload_head(body.size()) + body.substr(0, body.size() / 2), 10s);
                stopped.wait();
                if (i % 2 == 1) return reset_connection(socket);
                socket.send_all(body.substr(body.size() / 2), 10s);
                const auto reply = parse_response(read_until_closed(socket, 20s));
                if (reply.status != 200) outcome.note(name + ": " + reply.status_line);
            } catch (const SocketError& error) {
                outcome.note(name + ": " + error.what());
            }
        });
    }
    ASSERT_TRUE(eventually([&] { return temporary_files(share) == UPLOADERS; })) << temporary_files(share);
    // Then downloaders: a few get a worker, the rest wait for one; the even
    // ones read to the end after the stop, the odd ones reset halfway.
    for (int i = 0; i < DOWNLOADERS; ++i) {
        clients.emplace_back([&, i] {
            try {
                Socket socket = connect_tcp("127.0.0.1", port, 10s);
                socket.send_all("GET /download?file=big.bin HTTP/1.0\r\n\r\n", 10s);
                ++downloads_sent;
                stopped.wait();
                if (i % 2 == 1) {
                    char buffer[65536];
                    socket.receive_some(buffer, sizeof buffer, Clock::now() + 20s);
                    return reset_connection(socket);
                }
                const auto reply = parse_response(read_until_closed(socket, 30s));
                if (reply.status != 200 || reply.body != content)
                    outcome.note("download " + std::to_string(i) + ": " + reply.status_line + ", " +
                                 std::to_string(reply.body.size()) + " bytes");
            } catch (const SocketError& error) {
                outcome.note("download " + std::to_string(i) + ": " + error.what());
            }
        });
    }
    // A head sent is not yet a head taken: the listener's loop needs a round
    // to read it. One still unread when the share stops would be let go.
    ASSERT_TRUE(eventually([&] { return downloads_sent == DOWNLOADERS; }));
    std::this_thread::sleep_for(300ms);

    sharer.stop();
    {
        std::unique_lock lock(status_mutex);
        ASSERT_TRUE(status_changed.wait_for(lock, 10s, [&] { return statuses.size() >= 3; }));
        EXPECT_EQ(statuses.back(), "已停止");
    }
    EXPECT_THROW(connect_tcp("127.0.0.1", port, 2s), SocketError);
    stopped.open();
    for (auto& client : clients) client.join();
    EXPECT_TRUE(outcome.problems.empty()) << ::testing::PrintToString(outcome.problems);

    // Every upload that finished is whole; the reset ones left nothing, not
    // even a temporary file.
    EXPECT_TRUE(eventually([&] { return temporary_files(share) == 0; })) << temporary_files(share);
    std::vector<std::string> expected{"big.bin"};
    for (int i = 0; i < UPLOADERS; i += 2) expected.push_back("up" + std::to_string(i) + ".bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(share.names(), expected);
    for (int i = 0; i < UPLOADERS; i += 2)
        EXPECT_EQ(share.read("up" + std::to_string(i) + ".bin"), std::string(512 * 1024, static_cast<char>('a' + i % 26)));

    // The port is free: a new start on it serves at once.
    const auto again = sharer.start(share.text(), port);
    ASSERT_TRUE(again.success) << again.failure_reason;
    const auto page = get(port, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("up0.bin"), std::string::npos);
    sharer.stop();
    std::unique_lock lock(status_mutex);
    status_changed.wait_for(lock, 10s, [&] { return statuses.size() >= 6; });
}

}  // namespace
}  // namespace quillbay::testing
