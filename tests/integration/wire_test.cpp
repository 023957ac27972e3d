// What goes over the wire: status lines, heads, bodies and routing, against
// the real listener on a loopback port.
#include <gtest/gtest.h>

#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/socket.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

// Sends hand-written requests to a live TestServer over loopback and checks status lines, the
// order and values of reply headers, error pages, listings and routing. The Wire fixture gives
// each test its own share holding a.txt ("hello") and sub/inner.txt ("inner"), with a server on
// it. send() makes one connection per request through raw_exchange() and parses the reply. Tests
// that need a special client, such as an old-style request, a silent client or a keep-alive
// header, call raw_exchange() directly.
class Wire : public ::testing::Test {
protected:
    Wire() : server_(share_.text()) {
        share_.write("a.txt", "hello");
        share_.make_folder("sub");
        share_.write("sub/inner.txt", "inner");
    }
    Response send(const std::string& raw) { return parse_response(raw_exchange(server_.port(), raw)); }

    // Declared before server_ so it is built first: members are initialised in declaration order,
    // and the server's constructor takes share_.text().
    TempFolder share_;
    TestServer server_;
};

TEST_F(Wire, StatusLineOfEveryKindOfRequest) {
    // Routing matches the path exactly and case-sensitively, without percent-decoding, and ignores
    // a query and a ;-parameter. Each route answers only one method. A lowercase method is
    // unsupported, and without a version it is rejected as an old-style request. A request with no
    // Host header is served, while one naming another host is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.0 200 OK"},
        {"GET /?a=1 HTTP/1.1\r\n\r\n", "HTTP/1.0 200 OK"},
        {"GET http://127.0.0.1 HTTP/1.1\r\n\r\n", "HTTP/1.0 200 OK"},
        {"GET /dir HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
        {"GET /dir;x HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
        {"GET /dir?path= HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
        {"GET /dir/ HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found"},
        {"GET /DIR HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found"},
        {"GET /%64ir HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found"},
        {"GET /upload HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found"},
        {"POST /download?file=a.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found"},
        {"POST / HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found"},
        {"POST /rename?old=a.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"POST /rename?old=a.txt&new= HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"GET /download HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"PUT / HTTP/1.1\r\n\r\n", "HTTP/1.0 501 Unsupported method: PUT"},
        {"get / HTTP/1.1\r\n\r\n", "HTTP/1.0 501 Unsupported method: get"},
        {"get /\r\n", "HTTP/1.0 400 Bad old-style request type: get"},
        {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.0 505 HTTP version not supported: 2.0"},
        {"GET / HTTP/1.x\r\n\r\n", "HTTP/1.0 400 Bad request version: HTTP/1.x"},
        {"GET / HTTP/1.1\r\nHost: rebound.example\r\n\r\n", "HTTP/1.0 403 Host not allowed"},
        {"POST /delete?file=a.txt HTTP/1.1\r\nOrigin: null\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.0 403 Cross-site request refused"},
    };
    for (const auto& [request, status_line] : cases) {
        EXPECT_EQ(send(request).status_line, status_line) << request;
    }
    EXPECT_TRUE(share_.exists("a.txt")) << "a refused delete must not delete";
}

TEST_F(Wire, ErrorReplyHeadAndPage) {
    const auto response = send("GET /nothing HTTP/1.1\r\n\r\n");
    // Exactly five headers, in this order; an extra or missing header fails here, before the
    // per-index checks.
    ASSERT_EQ(response.headers.size(), 5u) << response.raw;
    const char* names[] = {"Server", "Date", "Connection", "Content-Type", "Content-Length"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(response.headers[i].first, names[i]);
    EXPECT_EQ(response.headers[0].second, "Quillbay/4.3");
    EXPECT_EQ(response.headers[2].second, "close");
    EXPECT_EQ(response.headers[3].second, "text/html;charset=utf-8");
    // Content-Length must equal the body actually received.
    EXPECT_EQ(response.headers[4].second, std::to_string(response.body.size()));
    EXPECT_NE(response.body.find("Error code: 404"), std::string::npos);
    EXPECT_NE(response.body.find("Message: Not Found."), std::string::npos);
    EXPECT_NE(response.body.find("Error code explanation: 404 - Nothing matches the given URI."), std::string::npos);
}

TEST_F(Wire, MessageEscapedOnThePageOnly) {
    // A method containing '<' appears raw in the status line but must be escaped on the HTML page.
    const auto response = send("P<T / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response.status_line, "HTTP/1.0 501 Unsupported method: P<T");
    EXPECT_NE(response.body.find("Unsupported method: P&lt;T."), std::string::npos);
}

TEST_F(Wire, HeadGetsTheHeadWithoutBody) {
    // HEAD is not a supported method, yet the 501 reply still carries Content-Length and sends no
    // body.
    const auto response = send("HEAD / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(response.status, 501);
    EXPECT_TRUE(response.header("Content-Length").has_value());
    EXPECT_EQ(response.body, "");
}

TEST_F(Wire, OldStyleRequestGetsTheBodyAlone) {
    // A request line without a version gets the page bytes alone, with no status line and no
    // headers, so the reply begins with the doctype.
    const auto raw = raw_exchange(server_.port(), "GET /\r\n");
    EXPECT_EQ(raw.rfind("<!DOCTYPE html>", 0), 0u) << raw.substr(0, 80);
    EXPECT_NE(raw.find("a.txt"), std::string::npos);
}

TEST_F(Wire, KeepAliveIsAnsweredOnceAndClosed) {
    // raw_exchange returns only when the server closes the connection.
    const auto raw = raw_exchange(server_.port(), "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", 5s);
    const auto response = parse_response(raw);
    EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK");
    // Searching from position 1 skips the first status line, so a second answer on the same
    // connection would be found.
    EXPECT_EQ(raw.find("HTTP/1.0", 1), std::string::npos);
}

TEST_F(Wire, SilentClientGetsNothingAndTheNextIsServed) {
    // With an empty request and half_close, the client only ends its sending side and the server
    // sends nothing. A normal request afterwards must still get 200.
    EXPECT_EQ(raw_exchange(server_.port(), "", 5s, true), "");
    EXPECT_EQ(get(server_.port(), "/").status, 200);
}

TEST_F(Wire, ListingFallsBackToTheRootOutsideTheShare) {
    // The share's parent, that parent plus "..", and a sibling named like the root plus "-sibling"
    // all lie outside the share.
    const auto encoded_parent = url_encode(share_.path().parent_path().string());
    for (const std::string& target : {"/dir?path=" + encoded_parent, "/dir?path=" + encoded_parent + "%2F..",
                                     "/dir?path=" + url_encode(share_.text() + "-sibling")}) {
        const auto response = get(server_.port(), target);
        EXPECT_EQ(response.status, 200) << target;
        EXPECT_NE(response.body.find("a.txt"), std::string::npos) << target;
        // The searched text appears on the sub-folder page below but must not appear here, so its
        // absence shows the root page was served.
        EXPECT_EQ(response.body.find("返回上级"), std::string::npos) << target;
    }
    // sub/../sub stays inside the share and resolves to sub.
    const auto inner = get(server_.port(), "/dir?path=" + url_encode(share_.text() + "/sub/../sub"));
    EXPECT_NE(inner.body.find("inner.txt"), std::string::npos);
    EXPECT_NE(inner.body.find("返回上级"), std::string::npos);
}

TEST_F(Wire, UploadsInProgressAreNotListed) {
    // Named like an upload's temporary file; the listing must hide it while still showing other
    // dot-files.
    share_.write(".quillbay-upload-1234.part", "half");
    share_.write(".hidden.txt", "shown");
    const auto page = get(server_.port(), "/").body;
    EXPECT_EQ(page.find("quillbay-upload"), std::string::npos);
    EXPECT_NE(page.find(".hidden.txt"), std::string::npos);
}

TEST_F(Wire, LargeFolderPageArrivesWholeAndInOrder) {
    // Enough rows for the page to leave in many pieces.
    // Sizes differ from file to file, so that a row showing another file's
    // status stands out.
    const auto size_of = [](int i) { return static_cast<std::size_t>(i % 9 + 1); };
    // Five-digit numbers starting at 10000 keep name order equal to number order, so rows must
    // appear in order of i.
    for (int i = 0; i < 3000; ++i)
        share_.write("file-" + std::to_string(10000 + i) + ".txt", std::string(size_of(i), 'x'));
#ifndef _WIN32
    std::filesystem::create_symlink(share_.path() / "a.txt", share_.path() / "z-link.txt");
#endif
    const auto response = get(server_.port(), "/");
    ASSERT_EQ(response.status, 200);
    EXPECT_GT(response.body.size(), 1'000'000u);
    EXPECT_TRUE(response.body.ends_with("</html>\n") || response.body.ends_with("</html>")) << "whole page";
    // Every file row must come after the sub folder's row.
    std::size_t previous = response.body.find("sub</span>");
    ASSERT_NE(previous, std::string::npos) << "folders come first";
    for (int i = 0; i < 3000; ++i) {
        // Each search starts at the previous row, so a row out of order or carrying another file's
        // size is not found.
        const auto at = response.body.find(
            "📄 file-" + std::to_string(10000 + i) + ".txt</td><td>" + std::to_string(size_of(i)) + ".0 B<", previous);
        ASSERT_NE(at, std::string::npos) << i;
        previous = at;
    }
#ifndef _WIN32
    // The link points at a.txt and must show its 5 bytes. Its row sorts after the file- names, so
    // it must come after the last file row.
    const auto link_row = response.body.find("📄 z-link.txt</td><td>5.0 B</td>");
    EXPECT_NE(link_row, std::string::npos) << "a link shows its target's size";
    EXPECT_GT(link_row, previous);
#endif
}

TEST_F(Wire, ListingFailuresArePageErrors) {
#ifndef _WIN32  // the C++ library cannot make symbolic links on Windows
    // A small folder, and one large enough to have its entries looked up by
    // several threads.
    for (const int files : {0, 3000}) {
        const std::string folder = "broken-" + std::to_string(files);
        // Writing the files creates the folder; make_folder below covers the zero-file case and
        // otherwise changes nothing.
        for (int i = 0; i < files; ++i) share_.write(folder + "/f" + std::to_string(i), "x");
        share_.make_folder(folder);
        // A link inside the folder to a name that does not exist; listing it must fail the whole
        // page.
        std::filesystem::create_symlink(share_.path() / "gone", share_.path() / folder / "broken-link");
        const auto broken = get(server_.port(), "/dir?path=" + url_encode(share_.text() + "/" + folder));
        EXPECT_EQ(broken.status, 500) << files;
        EXPECT_EQ(broken.status_line.rfind("HTTP/1.0 500 Page error: ", 0), 0u) << broken.status_line;
        EXPECT_NE(broken.status_line.find("broken-link"), std::string::npos) << "names the entry at fault";
    }
#endif
    // A path naming a file or nothing is also a page error, not a fallback to the root.
    for (const std::string sub : {"/a.txt", "/missing"}) {
        const auto response = get(server_.port(), "/dir?path=" + url_encode(share_.text() + sub));
        EXPECT_EQ(response.status_line.rfind("HTTP/1.0 500 Page error: ", 0), 0u) << response.status_line;
    }
}

}  // namespace
}  // namespace quillbay::testing
