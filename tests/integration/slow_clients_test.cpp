// Slow, silent and stalled clients: each is dropped in time, and none keeps
// another client from being served.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hardening_support.h"
#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/socket.h"

namespace quillbay::testing {
namespace {

ServerLimits quick_limits(std::size_t workers = 32) {
    ServerLimits limits;
    limits.head_timeout = 300ms;
    limits.idle_timeout = 300ms;
    limits.max_workers = workers;
    return limits;
}

TEST(SlowClients, PartialHeadIsDroppedWithoutReply) {
    TempFolder share;
    TestServer server(share.text(), quick_limits());
    Socket socket = connect_tcp("127.0.0.1", server.port(), 5s);
    socket.send_all("GET / HTTP/1.1\r\nHost: loc", 5s);
    EXPECT_EQ(read_until_closed(socket, 10s), "");
}

TEST(SlowClients, TricklingHeadIsDroppedAtTheHeadDeadline) {
    TempFolder share;
    TestServer server(share.text(), quick_limits());
    Socket socket = connect_tcp("127.0.0.1", server.port(), 5s);
    std::atomic<bool> closed{false};
    // One header byte every 20 ms: each read makes progress, the head never
    // completes.
    std::thread trickle([&] {
        socket.send_all("GET / HTTP/1.1\r\n", 1s);
        for (int i = 0; i < 500 && !closed; ++i) {
            try {
                socket.send_all("X", 1s);
            } catch (const SocketError&) {
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    EXPECT_EQ(read_until_closed(socket, 8s), "");
    closed = true;
    trickle.join();
}

TEST(SlowClients, StalledClientDoesNotHoldUpAnother) {
    TempFolder share;
    share.write("a.txt", "x");
    TestServer server(share.text());  // the real 20 s head time-out
    Socket stalled = connect_tcp("127.0.0.1", server.port(), 5s);
    stalled.send_all("GET / HTTP/1.1\r\nHo", 5s);
    const auto response = parse_response(raw_exchange(server.port(), "GET / HTTP/1.0\r\n\r\n", 5s));
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("a.txt"), std::string::npos);
}

TEST(SlowClients, StalledHeadDoesNotTakeTheOnlyWorker) {
    TempFolder share;
    TestServer server(share.text(), quick_limits(1));
    Socket stalled = connect_tcp("127.0.0.1", server.port(), 5s);
    stalled.send_all("GET / HT", 5s);
    // A head still on its way waits on the listener's thread, so the only
    // worker is free for a client whose head is complete.
    const auto response = parse_response(raw_exchange(server.port(), "GET / HTTP/1.0\r\n\r\n", 10s));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(read_until_closed(stalled, 5s), "");
}

TEST(SlowClients, OversizedHeadsAreRefusedWithAClearStatus) {
    TempFolder share;
    TestServer server(share.text());
    const std::pair<std::string, int> cases[] = {
        {"GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\nX-Big: " + std::string(9 * 1024, 'a') + "\r\n\r\n", 431},
    };
    for (const auto& [request, status] : cases) {
        EXPECT_EQ(parse_response(raw_exchange(server.port(), request)).status, status);
    }
}

}  // namespace
}  // namespace quillbay::testing
