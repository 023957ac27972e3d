// Other web sites and rebound domain names: what a hostile page can make a
// visitor's browser send is refused and changes nothing, while the page
// itself, command-line clients, localhost, addresses and this computer's
// own names keep working.
#include <gtest/gtest.h>

#include "hardening_support.h"
#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/request_guard.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

// Fixture whose share holds a.txt and b.txt, with the server rooted there. server_ reads share_
// and is declared after it.
class CrossSite : public ::testing::Test {
protected:
    CrossSite() : server_(share_.text()) {
        share_.write("a.txt", "alpha");
        share_.write("b.txt", "beta");
    }
    std::string port_text() { return std::to_string(server_.port()); }
    // One request with exactly the given header lines (none added).
    Response send(const std::string& request_line, const std::vector<std::string>& headers,
                  const std::string& body = {}) {
        // Headers go out exactly as given. An empty list sends only the request line and a blank
        // line, like a client with no Host header.
        std::string request = request_line + "\r\n";
        for (const auto& header : headers) request += header + "\r\n";
        return parse_response(raw_exchange(server_.port(), request + "\r\n" + body));
    }

    TempFolder share_;
    TestServer server_;
};

TEST_F(CrossSite, RequestsFromOtherSitesAndForeignNamesAreRefusedAndChangeNothing) {
    // This Host names the listener by address. In the cases that use it, only the cross-site
    // signals can cause the refusal.
    const std::string us = "Host: 127.0.0.1:" + port_text();
    // If any of these uploads were accepted, planted.txt would show up in the name check at the
    // end.
    const std::string body = upload_body("planted.txt", "evil");
    const std::string length = "Content-Length: " + std::to_string(body.size());
    const std::string multipart = "Content-Type: multipart/form-data; boundary=hardeningBoundary7MA4YWxk";
    struct Case {
        const char* label;
        std::string request_line;
        std::vector<std::string> headers;
        std::string body;
        std::string status_line;
    };
    // There are two refusals. cross answers requests whose Origin or Sec-Fetch-Site marks another
    // site. foreign answers a Host that is not one of the server's own names.
    const std::string cross = "HTTP/1.0 403 Cross-site request refused";
    const std::string foreign = "HTTP/1.0 403 Host not allowed";
    const std::string evil_host = "Host: evil.example:" + port_text();
    // The Origin cases show that Origin "null", a different port on the same address, and a
    // missing Sec-Fetch-Site header are each still refused. The rebound cases carry a same-origin
    // Origin and Sec-Fetch-Site yet still get the Host refusal, so an Origin matching a foreign
    // Host is not enough. Names that merely contain "localhost" or an address as a label are
    // foreign too.
    const Case cases[] = {
        {"an <img> on another site pointing at /delete", "GET /delete?file=a.txt HTTP/1.1",
         {us, "Sec-Fetch-Site: cross-site", "Sec-Fetch-Dest: image"}, "", cross},
        {"a form on another site posting to /upload", "POST /upload HTTP/1.1",
         {us, "Origin: http://evil.example", "Sec-Fetch-Site: cross-site", multipart, length}, body, cross},
        {"the same form from a browser without Sec-Fetch headers", "POST /upload HTTP/1.1",
         {us, "Origin: http://evil.example", multipart, length}, body, cross},
        {"a rename from a sandboxed page", "POST /rename?old=a.txt&new=c.txt HTTP/1.1", {us, "Origin: null"}, "",
         cross},
        {"a rename from another site", "POST /rename?old=a.txt&new=c.txt HTTP/1.1",
         {us, "Origin: http://evil.example:" + port_text()}, "", cross},
        {"a delete from another port of this computer", "GET /delete?file=a.txt HTTP/1.1",
         {us, "Origin: http://127.0.0.1:8080"}, "", cross},
        {"a rebound name reading the listing", "GET / HTTP/1.1", {evil_host}, "", foreign},
        {"a rebound name downloading", "GET /download?file=a.txt HTTP/1.1", {evil_host}, "", foreign},
        {"a rebound name deleting, same-origin to itself", "GET /delete?file=a.txt HTTP/1.1",
         {evil_host, "Origin: http://evil.example:" + port_text(), "Sec-Fetch-Site: same-origin"}, "", foreign},
        {"a rebound name uploading, same-origin to itself", "POST /upload HTTP/1.1",
         {evil_host, "Origin: http://evil.example:" + port_text(), multipart, length}, body, foreign},
        {"localhost as a label of a foreign name", "GET / HTTP/1.1", {"Host: localhost.evil.example"}, "", foreign},
        {"an address-like foreign name", "GET / HTTP/1.1", {"Host: 127.0.0.1.evil.example"}, "", foreign},
    };
    for (const auto& c : cases) EXPECT_EQ(send(c.request_line, c.headers, c.body).status_line, c.status_line) << c.label;
    // Nothing was planted, renamed or deleted: only the two original files remain, and a.txt still
    // holds its text.
    EXPECT_EQ(share_.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(share_.read("a.txt"), "alpha");
}

TEST_F(CrossSite, ThePageCommandLineClientsAndEveryOwnNameKeepWorking) {
    const std::string port = port_text();
    // The hosts are with and without a port, upper-case LOCALHOST with no port, a bracketed IPv6
    // loopback, and a LAN-style address literal.
    std::vector<std::string> hosts = {"localhost:" + port, "LOCALHOST", "127.0.0.1:" + port, "[::1]:" + port,
                                      "192.168.1.20:" + port};
    const std::string own = own_host_name();
    // own_host_name may be empty, and then the own-name cases are skipped. Otherwise the bare name
    // and its .local and .lan forms are each tried.
    if (!own.empty()) {
        for (const std::string& name : {own, own + ".local", own + ".lan"}) hosts.push_back(name + ":" + port);
    }
    for (const auto& host : hosts) {
        const auto page = send("GET / HTTP/1.1", {"Host: " + host});
        EXPECT_EQ(page.status, 200) << host;
        // A 200 alone is not enough; the listing must actually name a.txt.
        EXPECT_NE(page.body.find("a.txt"), std::string::npos) << host;
    }
    // A link from another site opens the listing and downloads.
    EXPECT_EQ(send("GET / HTTP/1.1", {"Host: 127.0.0.1:" + port, "Sec-Fetch-Site: cross-site"}).status, 200);
    // Cross-site GETs that only read, the listing and a download, are served. Contrast this with
    // the cross-site delete refused in the other test.
    EXPECT_EQ(send("GET /download?file=a.txt HTTP/1.1", {"Host: 127.0.0.1:" + port, "Sec-Fetch-Site: cross-site"}).body,
              "alpha");

    // The page itself, under each of the names it may be opened with.
    const std::string page_host = own.empty() ? "localhost:" + port : own + ".local:" + port;
    // Origin matches Host and Sec-Fetch-Site says same-origin, so this rename from the page must
    // get the exact success line.
    EXPECT_EQ(send("POST /rename?old=a.txt&new=c.txt HTTP/1.1",
                   {"Host: " + page_host, "Origin: http://" + page_host, "Sec-Fetch-Site: same-origin"})
                  .status_line,
              "HTTP/1.0 200 OK");
    const std::string body = upload_body("sent.txt", "from the page");
    // The upload uses the same boundary the other test's multipart header names.
    EXPECT_EQ(send("POST /upload HTTP/1.1",
                   {"Host: localhost:" + port, "Origin: http://localhost:" + port, "Sec-Fetch-Site: same-origin",
                    "Content-Type: multipart/form-data; boundary=hardeningBoundary7MA4YWxk",
                    "Content-Length: " + std::to_string(body.size())},
                   body)
                  .status,
              200);
    EXPECT_EQ(send("GET /delete?file=b.txt HTTP/1.1",
                   {"Host: 127.0.0.1:" + port, "Origin: http://127.0.0.1:" + port, "Sec-Fetch-Site: same-origin"})
                  .status,
              200);
    // A command-line client sends neither Host nor Origin.
    EXPECT_EQ(send("POST /rename?old=c.txt&new=d.txt HTTP/1.0", {}).status, 200);
    // a.txt went to c.txt and then to d.txt, b.txt was deleted and sent.txt was uploaded, which
    // leaves exactly these two names.
    EXPECT_EQ(share_.names(), (std::vector<std::string>{"d.txt", "sent.txt"}));
    EXPECT_EQ(share_.read("sent.txt"), "from the page");
}

}  // namespace
}  // namespace quillbay::testing
