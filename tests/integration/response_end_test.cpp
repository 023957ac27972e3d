// How a connection ends after its response: request bytes the handler never
// read, whether they came with the head or arrive later, must not turn the
// close into a reset that destroys the rest of the response.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "hardening_support.h"
#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/socket.h"

namespace quillbay::testing {
namespace {

using namespace std::chrono_literals;

struct LateBytesCase {
    const char* what;
    std::string head;
    std::string late;  // sent once the server has written its response
};

TEST(ResponseEnd, LateRequestBytesNeverCutTheResponseShort) {
    TempFolder share;
    // A page of most of a megabyte: far more than a client's receive buffer
    // holds before it reads, so most of it still waits on the server's side
    // when the late bytes arrive there.
    for (int i = 0; i < 1500; ++i) share.write("file number " + std::to_string(1000 + i) + ".txt", "x");
    TestServer server(share.text());
    const std::string page = get(server.port(), "/").body;
    ASSERT_GT(page.size(), 800'000u);

    const LateBytesCase cases[] = {
        {"announced body, never read", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n", "hello"},
        {"chunked body, never read", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "5\r\nhello\r\n0\r\n\r\n"},
        {"Content-Length that is no number", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: many\r\n\r\n",
         "hello"},
        {"body partly sent with the head", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nhello",
         "world"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Socket client = connect_tcp("127.0.0.1", server.port(), 5s);
        client.send_all(test.head, 5s);
        // Long enough for the server to write all it can and reach the end of
        // its response, short of the 2 s it waits for the client there.
        std::this_thread::sleep_for(300ms);
        client.send_all(test.late, 5s);
        const std::string reply = read_until_closed(client, 20s);
        const auto body = reply.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(reply.size() - body - 4, page.size());
        EXPECT_TRUE(reply.ends_with("</html>\n") || reply.ends_with("</html>")) << reply.substr(reply.size() - 40);
    }
}

TEST(ResponseEnd, AClientThatKeepsItsEndOpenDoesNotKeepAWorker) {
    TempFolder share;
    share.write("a.txt", "x");
    TestServer server(share.text());
    Socket client = connect_tcp("127.0.0.1", server.port(), 5s);
    client.send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 5s);
    const std::string reply = read_until_closed(client, 5s);
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 200 OK\r\n"));
    // The client has read its page but not closed its side: the request was
    // read whole, so there is nothing to wait for.
    EXPECT_TRUE(eventually([&] { return server.server().busy_workers() == 0; }, 500ms));
}

}  // namespace
}  // namespace quillbay::testing
