// File names may hold CR, LF and any other control character on this
// system. Whatever a name or a message carries, a reply head keeps exactly
// its own lines: nothing in a name can add a header or end the head early.
#include <gtest/gtest.h>

#include <set>

#include "hardening_support.h"
#include "file_size_limit.h"
#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

// The names of the head's header lines, in order; fails the test when the
// head holds a CR or LF outside its line ends or any other control byte.
std::vector<std::string> clean_head_names(const std::string& raw) {
    const auto end = raw.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos) << raw;
    const std::string head = raw.substr(0, end + 2);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < head.size()) {
        const auto line_end = head.find("\r\n", start);
        const std::string line = head.substr(start, line_end - start);
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "control byte " << int(byte) << " in: " << line;
        }
        if (start > 0) names.push_back(line.substr(0, line.find(':')));
        start = line_end + 2;
    }
    return names;
}

const std::vector<std::string> DOWNLOAD_HEAD = {"Server", "Date", "Content-Type", "Content-Disposition",
                                                "Content-Length"};
const std::vector<std::string> SUCCESS_HEAD = {"Server", "Date", "Content-Type"};
const std::vector<std::string> ERROR_HEAD = {"Server", "Date", "Connection", "Content-Type", "Content-Length"};

const std::string HOSTILE_NAMES[] = {
    "a\r\nSet-Cookie: session=stolen.txt",
    "lf\nX-Injected: 1.txt",
    "cr\rX-Injected: 2.txt",
    "end\r\n\r\n<script>alert(1)</script>.txt",
    "bell\a tab\t esc\x1b[31m del\x7f.txt",
    "报告\r\n.txt",
};

#ifndef _WIN32  // Windows file names cannot hold control characters
TEST(HeaderInjection, DownloadAndRenameOfNamesWithControlCharacters) {
    TempFolder share;
    TestServer server(share.text());
    int index = 0;
    for (const auto& name : HOSTILE_NAMES) {
        SCOPED_TRACE(url_encode(name));
        share.write(name, "content " + std::to_string(index));
        const auto download = get(server.port(), "/download?file=" + url_encode(name));
        EXPECT_EQ(download.status, 200);
        EXPECT_EQ(clean_head_names(download.raw), DOWNLOAD_HEAD);
        EXPECT_EQ(download.body, "content " + std::to_string(index));

        const std::string renamed = "renamed\r\nX-Injected: " + std::to_string(index) + "\n.txt";
        const auto rename = post(server.port(), "/rename?old=" + url_encode(name) + "&new=" + url_encode(renamed));
        EXPECT_EQ(rename.status, 200);
        EXPECT_EQ(clean_head_names(rename.raw), SUCCESS_HEAD);
        EXPECT_TRUE(share.exists(renamed));
        EXPECT_FALSE(share.exists(name));
        ++index;
    }
}

#endif

#ifdef _WIN32
// Windows refuses the control characters in the upload's name itself.
struct FileSizeLimit {
    explicit FileSizeLimit(long long) {}
};
#endif

TEST(HeaderInjection, ErrorRepliesCarryNamesAndMessagesOnOneLine) {
    TempFolder share;
    share.write("a.txt", "alpha");
    TestServer server(share.text());
    const std::string injected = "\r\nX-Injected: yes\r\n\r\nbody";
    struct Case {
        const char* label;
        std::string request;
        int status;
    };
    // In a form, CR LF CR LF would end the part's header; a browser sends
    // such a name's line ends one at a time.
    const std::string upload = upload_body("big\nX-Injected: yes\r.bin", std::string(256 * 1024, 'w'));
    const Case cases[] = {
        {"rename into a folder that does not exist",
         "POST /rename?old=a.txt&new=" + url_encode("nowhere" + injected + "/x.txt") + " HTTP/1.0\r\n\r\n", 500},
        {"listing of a folder that does not exist",
         "GET /dir?path=" + url_encode(share.text() + "/missing" + injected) + " HTTP/1.0\r\n\r\n", 500},
        {"download of a missing name", "GET /download?file=" + url_encode("gone" + injected) + " HTTP/1.0\r\n\r\n",
         404},
        {"a method with control characters", "G\x01T\x7f / HTTP/1.1\r\n\r\n", 501},
        {"a version with control characters", "GET / HTTP/1.\x1b\r\n\r\n", 400},
        {"an upload whose write fails", upload_head(upload.size()) + upload, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string raw;
        {
            FileSizeLimit limit(64 * 1024);  // only the failing upload reaches it
            raw = raw_exchange(server.port(), c.request);
        }
        const auto response = parse_response(raw);
        EXPECT_EQ(response.status, c.status) << response.status_line;
        EXPECT_EQ(clean_head_names(raw), ERROR_HEAD);
        EXPECT_EQ(response.header("X-Injected"), std::nullopt);
        EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
    }
    EXPECT_EQ(share.names(), (std::vector<std::string>{"a.txt"}));
}

}  // namespace
}  // namespace quillbay::testing
