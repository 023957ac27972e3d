// Faults from outside the server: a folder removed while it is listed or
// uploaded into, clients that reset in the middle of a download. Each
// request is answered or closed cleanly, counted here, and the server goes
// on serving.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "hardening_support.h"
#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/file_system.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

TEST(Faults, FolderRemovedAndMadeAgainWhileItIsListed) {
    TempFolder share;
    TestServer server(share.text());
    const std::filesystem::path folder = share.path() / "photos";
    std::atomic<bool> done{false};
    std::thread churn([&] {
        while (!done) {
            std::error_code ignored;
            std::filesystem::create_directory(folder, ignored);
            try {
                for (int i = 0; i < 50; ++i) share.write("photos/p" + std::to_string(i) + ".jpg", "x");
            } catch (const std::runtime_error&) {
                // Windows keeps a removed folder that the server still lists
                // until the listing lets go; nothing can be written into it
                // meanwhile.
            }
            std::filesystem::remove_all(folder, ignored);
        }
    });
    constexpr int REQUESTS = 100;
    std::map<std::string, int> outcomes;
    for (int i = 0; i < REQUESTS; ++i) {
        const auto response = get(server.port(), "/dir?path=" + url_encode(folder.string()));
        if (response.status == 200)
            ++outcomes["listing"];
        else if (response.status_line.starts_with("HTTP/1.0 500 Page error: "))
            ++outcomes["page error"];
        else
            ++outcomes["other: " + response.status_line];
    }
    done = true;
    churn.join();
    EXPECT_EQ(outcomes["listing"] + outcomes["page error"], REQUESTS) << ::testing::PrintToString(outcomes);
    EXPECT_EQ(get(server.port(), "/").status, 200);
}

#ifndef _WIN32  // Windows cannot remove a folder while a file in it is open
TEST(Faults, FolderRemovedWhileAnUploadGoesIntoIt) {
    struct Case {
        const char* label;
        bool made_again;
    };
    for (const Case c : {Case{"removed", false}, Case{"removed and made again, empty", true}}) {
        SCOPED_TRACE(c.label);
        TempFolder share;
        share.make_folder("inbox");
        TestServer server(share.text());
        const std::string body = upload_body("letter.txt", std::string(1024 * 1024, 'l'));
        Socket socket = connect_tcp("127.0.0.1", server.port(), 10s);
        socket.send_all(upload_head(body.size(), "/upload?path=" + url_encode(share.text() + "/inbox")) +
                            body.substr(0, body.size() / 2),
                        10s);
        ASSERT_TRUE(eventually([&] {
            const auto names = share.names("inbox");
            return names.size() == 1 && is_upload_temp_name(names[0]);
        }));
        std::filesystem::remove_all(share.path() / "inbox");
        if (c.made_again) share.make_folder("inbox");
        socket.send_all(body.substr(body.size() / 2), 10s);
        const auto response = parse_response(read_until_closed(socket, 20s));
        EXPECT_TRUE(response.status_line.starts_with("HTTP/1.0 500 Upload error: ")) << response.status_line;
        EXPECT_EQ(share.names(), c.made_again ? std::vector<std::string>{"inbox"} : std::vector<std::string>{});
        if (c.made_again) {
            EXPECT_TRUE(share.names("inbox").empty());
        }
        EXPECT_TRUE(eventually([&] { return server.server().busy_workers() == 0; }));
    }
}
#endif

TEST(Faults, ClientsResettingMidDownloadEachFreeTheirWorker) {
    TempFolder share;
    const std::string content(8 * 1024 * 1024, 'r');
    share.write("film.bin", content);
    TestServer server(share.text());
    constexpr int CLIENTS = 20;
    std::vector<Socket> clients;
    for (int i = 0; i < CLIENTS; ++i) {
        clients.push_back(connect_tcp("127.0.0.1", server.port(), 10s));
        clients.back().send_all("GET /download?file=film.bin HTTP/1.0\r\n\r\n", 10s);
    }
    int started = 0;
    for (auto& client : clients) {
        char buffer[65536];
        started += client.receive_some(buffer, sizeof buffer, Clock::now() + 10s) > 0;
    }
    EXPECT_EQ(started, CLIENTS);
    EXPECT_TRUE(eventually([&] { return server.server().busy_workers() == CLIENTS; }));
    for (auto& client : clients) reset_connection(client);
    // Every worker notices its client is gone and is free again at once,
    // long before any idle time-out.
    EXPECT_TRUE(eventually([&] { return server.server().busy_workers() == 0; }, 10s))
        << server.server().busy_workers();
    const auto again = get(server.port(), "/download?file=film.bin");
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.body == content);
}

}  // namespace
}  // namespace quillbay::testing
