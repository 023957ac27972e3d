// Crowds of silent and trickling clients, full waiting rooms and refused
// heads: none of them keeps a browser from the listing, every one of them is
// let go in time, and no worker is lost on the way.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"

namespace quillbay::testing {
namespace {

// Opens `silent` connections that send nothing and `trickling` ones whose
// head arrives one byte per second (and never completes), for as long as the
// crowd lives.
class HostileCrowd {
public:
    HostileCrowd(std::uint16_t port, std::size_t silent, std::size_t trickling) {
        for (std::size_t i = 0; i < silent + trickling; ++i) sockets_.push_back(connect_tcp("127.0.0.1", port, 10s));
        trickler_ = std::thread([this, silent] {
            const std::string head = "GET / HTTP/1.1\r\nX-Slow: " + std::string(100, 'z');
            for (std::size_t sent = 0; sent < head.size() && !stop_; ++sent) {
                for (std::size_t i = silent; i < sockets_.size(); ++i) {
                    try {
                        sockets_[i].send_all(head.substr(sent, 1), 1s);
                    } catch (const SocketError&) {
                        // dropped by the server: nothing more to send
                    }
                }
                for (int tick = 0; tick < 100 && !stop_; ++tick) std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~HostileCrowd() {
        stop_ = true;
        trickler_.join();
    }
    std::vector<Socket>& sockets() { return sockets_; }

private:
    std::vector<Socket> sockets_;
    std::atomic<bool> stop_{false};
    std::thread trickler_;
};

TEST(HostileClients, CrowdOfSilentAndTricklingClientsDoesNotKeepABrowserFromTheListing) {
    TempFolder share;
    share.write("holiday.jpg", "x");
    TestServer server(share.text());  // the real limits: 20 s for a head, 32 workers
    HostileCrowd crowd(server.port(), 200, 50);
    ASSERT_TRUE(eventually([&] { return server.server().waiting_connections() == 250; }))
        << server.server().waiting_connections();

    // The crowd holds no worker, so a browser is served while every hostile
    // connection is still well within its head time.
    const auto page = get(server.port(), "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("holiday.jpg"), std::string::npos);
    EXPECT_EQ(server.server().waiting_connections(), 250u);
}

TEST(HostileClients, CrowdIsDroppedAtItsHeadDeadlineWithoutReply) {
    TempFolder share;
    ServerLimits limits;
    limits.head_timeout = 500ms;
    TestServer server(share.text(), limits);
    HostileCrowd crowd(server.port(), 20, 10);
    for (auto& socket : crowd.sockets()) EXPECT_EQ(read_until_closed(socket, 10s), "");
    EXPECT_TRUE(eventually([&] { return server.server().waiting_connections() == 0; }));
    EXPECT_EQ(server.server().busy_workers(), 0u);
    EXPECT_EQ(get(server.port(), "/").status, 200);
}

TEST(HostileClients, FullWaitingRoomLeavesNewConnectionsInTheBacklogUntilThereIsRoom) {
    TempFolder share;
    ServerLimits limits;
    limits.head_timeout = 500ms;
    limits.max_waiting_connections = 4;
    TestServer server(share.text(), limits);
    HostileCrowd crowd(server.port(), 4, 0);
    ASSERT_TRUE(eventually([&] { return server.server().waiting_connections() == 4; }));
    // The kernel completes this connection; the server takes it once the
    // silent ones have been dropped, and answers it in full.
    EXPECT_EQ(get(server.port(), "/").status, 200);
}

TEST(HostileClients, AllWorkersBusyQueuesCompleteHeadsUntilOneFrees) {
    TempFolder share;
    share.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    ServerLimits limits;
    limits.max_workers = 1;
    limits.idle_timeout = 500ms;
    TestServer server(share.text(), limits);
    // This client never reads: the one worker waits on it until the idle
    // time-out, and the next request waits for that worker.
    Socket stuck = connect_tcp("127.0.0.1", server.port(), 5s);
    stuck.send_all("GET /download?file=big.bin HTTP/1.0\r\n\r\n", 5s);
    ASSERT_TRUE(eventually([&] { return server.server().busy_workers() == 1; }));
    EXPECT_EQ(get(server.port(), "/").status, 200);
    EXPECT_TRUE(eventually([&] { return server.server().busy_workers() == 0; }));
}

TEST(HostileClients, PoolGrowsPastItsPromptWorkersOnlyWhileNeededAndShrinksBack) {
    TempFolder share;
    share.write("big.bin", std::string(32 * 1024 * 1024, 'b'));
    ServerLimits limits;
    limits.prompt_workers = 1;
    limits.max_workers = 3;
    limits.worker_growth_delay = 20ms;
    limits.worker_idle_exit = 200ms;
    limits.idle_timeout = 2s;
    TestServer server(share.text(), limits);
    // Requests one after another need no more than the prompt worker.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(get(server.port(), "/").status, 200);
    EXPECT_EQ(server.server().live_workers(), 1u);
    // Two clients that never read hold two workers; the listing still gets
    // a third, added once it has waited for one.
    Socket stuck[2] = {connect_tcp("127.0.0.1", server.port(), 5s), connect_tcp("127.0.0.1", server.port(), 5s)};
    for (auto& socket : stuck) socket.send_all("GET /download?file=big.bin HTTP/1.0\r\n\r\n", 5s);
    ASSERT_TRUE(eventually([&] { return server.server().busy_workers() == 2; }));
    EXPECT_EQ(get(server.port(), "/").status, 200);
    EXPECT_EQ(server.server().live_workers(), 3u);
    for (auto& socket : stuck) socket.close();
    EXPECT_TRUE(eventually([&] { return server.server().live_workers() == 1; })) << "extra workers end when idle";
    EXPECT_EQ(get(server.port(), "/").status, 200);
}

TEST(HostileClients, RefusedHeadsAndBodiesCostNoWorkerAndStoreNothing) {
    TempFolder share;
    TestServer server(share.text());
    std::string many_headers = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) many_headers += "X-Header-" + std::to_string(i) + ": v\r\n";
    const std::string form = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.txt\"\r\n\r\nx\r\n--b--\r\n";
    auto upload = [&](const std::string& length) {
        return "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " + length +
               "\r\n\r\n" + form;
    };
    const std::pair<std::string, std::string> cases[] = {
        {many_headers + "\r\n", "HTTP/1.0 431 Too many headers"},
        {"GET /" + std::string(65 * 1024, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.0 414 Request line too long"},
        {upload("-1"), "HTTP/1.0 500 Upload error: invalid Content-Length: -1"},
        {upload("lots"), "HTTP/1.0 500 Upload error: invalid Content-Length: lots"},
        {upload("99999999999999999999999"), "HTTP/1.0 500 Upload error: invalid Content-Length: 99999999999999999999999"},
    };
    for (const auto& [request, status_line] : cases)
        EXPECT_EQ(parse_response(raw_exchange(server.port(), request)).status_line, status_line) << request.substr(0, 60);

    // A body shorter than announced, and the client gone: no reply to give.
    {
        Socket gone = connect_tcp("127.0.0.1", server.port(), 5s);
        gone.send_all(upload("1000000").substr(0, 150), 5s);
    }
    EXPECT_TRUE(eventually([&] { return server.server().busy_workers() == 0; }));
    EXPECT_TRUE(share.names().empty());
    EXPECT_EQ(get(server.port(), "/").status, 200);
}

}  // namespace
}  // namespace quillbay::testing
