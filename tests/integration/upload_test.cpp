// Uploads over a real loopback connection: the replies and their order, where
// the file lands and under which name, and that nothing is left behind when
// an upload is refused, cut off or cannot be written.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/socket.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

// Drives the upload endpoint of a TestServer over loopback sockets, then checks both the reply and
// the exact contents of the shared folder. Requests are built by hand from form(), head() and
// request(), so a single header can be left out or malformed, or can announce more bytes than are
// sent. Replies come back through raw_exchange() or post() and are split by parse_response(). Each
// case gets a fresh TempFolder and server, and files_in() or names() compares the whole folder, so
// a leftover temporary file or a file written in the wrong place fails the test.
constexpr std::string_view BOUNDARY = "----formBoundary7MA4YWxk";
// A whole header line without its line break; request() and head() append the CRLF.
const std::string MULTIPART = "Content-Type: multipart/form-data; boundary=" + std::string(BOUNDARY);

// Builds a one-part multipart body with field name "file": the opening delimiter, the part
// headers, a blank line, the content, then the delimiter again followed by "--" and CRLF. An empty
// filename gives a part the server treats as no file chosen.
std::string form(std::string_view filename, std::string_view content) {
    const std::string delimiter = "--" + std::string(BOUNDARY);
    return delimiter + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + std::string(filename) +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(content) + "\r\n" + delimiter +
           "--\r\n";
}

// Builds only the request head, writing content_length as given, so it may differ from the bytes
// the caller then sends, as the cut-off cases need.
std::string head(std::uint64_t content_length, std::string_view target = "/upload") {
    return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + MULTIPART +
           "\r\nContent-Length: " + std::to_string(content_length) + "\r\n\r\n";
}

// Every entry of a folder, hidden ones (a temporary file) included.
std::map<std::string, std::string> files_in(const TempFolder& folder, std::string_view relative = {}) {
    // The map is ordered by name, so comparing it with an expected map ignores directory order but
    // still catches any extra entry.
    std::map<std::string, std::string> files;
    const std::string prefix = relative.empty() ? "" : std::string(relative) + "/";
    // Entries of a subfolder are read as prefix + name, because TempFolder::read takes paths
    // relative to the folder root.
    for (const auto& name : folder.names(relative)) files[name] = folder.read(prefix + name);
    return files;
}

void expect_success(const Response& response) {
    // The server answers in HTTP/1.0 even though the requests say HTTP/1.1.
    EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK");
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_EQ(response.body, R"({"success": true})");
}

// One row of RepliesAndStoredFiles: the entries made before the request, the raw request, the
// expected status-line prefix and the whole folder afterwards.
struct ReplyCase {
    const char* label;
    // Names ending in '/' are made as folders; every other name is written as a file holding
    // "old".
    std::vector<std::string> existing;
    std::string request;
    std::string status_line;  // an "Upload error: " reply is matched up to the failure's own text
    std::map<std::string, std::string> files_after;
};

// Unlike head(), adds no Content-Length of its own, so a case can leave it out, set it to 0 or
// give a malformed value.
std::string request(const std::vector<std::string>& headers, std::string_view body) {
    std::string text = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& header : headers) text += header + "\r\n";
    return text + "\r\n" + std::string(body);
}

std::string length(std::string_view body) { return "Content-Length: " + std::to_string(body.size()); }

TEST(Upload, RepliesAndStoredFiles) {
    const std::string body = form("a.txt", "hello");
    // Notable rows: a text/plain Content-Type that still carries the boundary is accepted. With
    // report.pdf and report_1.pdf taken, the upload becomes report_2.pdf. An existing folder docs
    // blocks that name, giving docs_1. A Windows-style path keeps only its last component,
    // photo.jpg.
    const ReplyCase cases[] = {
        {"no Content-Length", {}, request({MULTIPART}, ""), "HTTP/1.0 400 No content", {}},
        {"Content-Length 0 and no Content-Type", {}, request({"Content-Length: 0"}, ""), "HTTP/1.0 400 No content", {}},
        {"Content-Length not a number", {}, request({MULTIPART, "Content-Length: 12abc"}, body),
         "HTTP/1.0 500 Upload error: ", {}},
        {"no Content-Type", {}, request({length(body)}, body), "HTTP/1.0 400 Invalid content type", {}},
        {"no boundary", {}, request({"Content-Type: multipart/form-data", length(body)}, body),
         "HTTP/1.0 400 Invalid content type", {}},
        {"another media type with a boundary", {},
         request({"Content-Type: text/plain; boundary=" + std::string(BOUNDARY), length(body)}, body),
         "HTTP/1.0 200 OK", {{"a.txt", "hello"}}},
        {"blanks around Content-Length", {},
         request({MULTIPART, "Content-Length:  " + std::to_string(body.size()) + " \t"}, body), "HTTP/1.0 200 OK",
         {{"a.txt", "hello"}}},
        {"no file chosen", {}, request({MULTIPART, length(form("", ""))}, form("", "")),
         "HTTP/1.0 400 No file uploaded", {}},
        {"taken names numbered", {"report.pdf", "report_1.pdf"},
         request({MULTIPART, length(form("report.pdf", "new"))}, form("report.pdf", "new")), "HTTP/1.0 200 OK",
         {{"report.pdf", "old"}, {"report_1.pdf", "old"}, {"report_2.pdf", "new"}}},
        {"a folder takes the name too", {"docs/"}, request({MULTIPART, length(form("docs", "d"))}, form("docs", "d")),
         "HTTP/1.0 200 OK", {{"docs", ""}, {"docs_1", "d"}}},
        {"UTF-8 name", {}, request({MULTIPART, length(form("报告.pdf", "%PDF"))}, form("报告.pdf", "%PDF")),
         "HTTP/1.0 200 OK", {{"报告.pdf", "%PDF"}}},
        {"path in the name", {},
         request({MULTIPART, length(form("C:\\Users\\me\\photo.jpg", "p"))}, form("C:\\Users\\me\\photo.jpg", "p")),
         "HTTP/1.0 200 OK", {{"photo.jpg", "p"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder and server per case keep the files of one row out of the next.
        TempFolder share;
        for (const auto& name : c.existing) {
            if (name.ends_with('/'))
                share.make_folder(name.substr(0, name.size() - 1));
            else
                share.write(name, "old");
        }
        TestServer server(share.text());
        const auto response = parse_response(raw_exchange(server.port(), c.request));
        // Only the expected length is compared, so in the 500 rows the text after "Upload error: "
        // may be anything.
        EXPECT_EQ(response.status_line.substr(0, c.status_line.size()), c.status_line);
        if (c.status_line == "HTTP/1.0 200 OK") expect_success(response);
        // An empty expected map for a refused row means no file, folder or temporary file may
        // remain.
        EXPECT_EQ(files_in(share), c.files_after);
    }
}

TEST(Upload, LargeFileArrivesByteForByte) {
    // Several megabytes across many reads, with bytes that nearly form the
    // delimiter, and a second file after it that is not stored.
    std::mt19937 random(7);
    // The fixed seed 7 makes the same content on every run.
    std::string content;
    while (content.size() < 3 * 1024 * 1024) {
        // Each pass adds one random byte until the content reaches 3 MiB (3,145,728 bytes).
        content += static_cast<char>(random());
        // Roughly one pass in 4096 plants a line break, "--" and a proper prefix of the boundary
        // (0 to 23 of its 24 characters), then a NUL. The result looks like the start of a
        // delimiter but never completes one.
        if (random() % 4096 == 0)
            content += "\r\n--" + std::string(BOUNDARY).substr(0, random() % BOUNDARY.size()) + '\0';
    }
    // Random bytes must not by chance contain the full delimiter; if they did, the stored file
    // would rightly be cut short there.
    ASSERT_EQ(content.find("--" + std::string(BOUNDARY)), std::string::npos);
    std::string body = form("big.bin", content);
    body.resize(body.size() - 4);  // the closing "--" and line break
    // The second part has no Content-Type header, and only the final delimiter follows it.
    body += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"second.bin\"\r\n\r\nsecond\r\n--" +
            std::string(BOUNDARY) + "--\r\n";
    TempFolder share;
    TestServer server(share.text());
    expect_success(post(server.port(), "/upload", body, {MULTIPART}));
    // Only the first file part is stored; second.bin must not appear.
    EXPECT_EQ(share.names(), std::vector<std::string>{"big.bin"});
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two multi-megabyte strings.
    EXPECT_TRUE(share.read("big.bin") == content);
}

TEST(Upload, RefusedLargeBodyIsReadSoTheReplyArrives) {
    const std::string content(16 * 1024 * 1024, 'z');
    struct Case {
        std::string header;
        std::string body;
        std::string status_line;
    };
    // The first body is refused for its Content-Type. The second is refused because its form names
    // no file despite 16 MiB of content.
    const Case cases[] = {
        {"Content-Type: text/plain", content, "HTTP/1.0 400 Invalid content type"},
        {MULTIPART, form("", content), "HTTP/1.0 400 No file uploaded"},
    };
    for (const auto& c : cases) {
        TempFolder share;
        TestServer server(share.text());
        // post() sends the whole 16 MiB body before reading anything, so the refusal comes back
        // only if the server keeps reading the body after deciding to refuse it.
        EXPECT_EQ(post(server.port(), "/upload", c.body, {c.header}).status_line, c.status_line);
        // A refused upload leaves the folder empty.
        EXPECT_TRUE(share.names().empty());
    }
}

// One row of UploadFolder: the path query relative to the share root, the expected status prefix
// and where up.txt should end up.
struct FolderCase {
    const char* label;
    std::string path;  // relative to the share root; empty: no "path" at all
    std::string status_line;
    std::string stored_as;  // relative to the share root; empty when nothing is stored
};

TEST(Upload, UploadFolder) {
    // A path resolving outside the share is not refused; it stores at the root. This holds for
    // paths through the sibling share-x and through the link out. A missing folder or a file gives
    // a 500 and stores nothing.
    const FolderCase cases[] = {
        {"no path: the share root", "", "HTTP/1.0 200 OK", "up.txt"},
        {"a sub-folder", "sub", "HTTP/1.0 200 OK", "sub/up.txt"},
        {"the share's parent falls back to the root", "..", "HTTP/1.0 200 OK", "up.txt"},
        {"a sibling named like the root falls back to the root", "../share-x", "HTTP/1.0 200 OK", "up.txt"},
        {"a way out through a sub-folder", "sub/../..", "HTTP/1.0 200 OK", "up.txt"},
        {"a link leading out falls back to the root", "out", "HTTP/1.0 200 OK", "up.txt"},
        {"a missing folder beneath the root", "missing", "HTTP/1.0 500 Upload error: ", ""},
        {"a file instead of a folder", "sub/a.txt", "HTTP/1.0 500 Upload error: ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
#ifdef _WIN32
        // The C++ library cannot make symbolic links on Windows; tests/windows
        // covers links there.
        if (c.path == "out") continue;
#endif
        // The share is a subfolder of outside, so the tree around it can hold a sibling and be
        // searched for stray files.
        TempFolder outside;
        outside.write("share/sub/a.txt", "mine");
        // The name share-x begins with the root's text, so a plain string-prefix comparison would
        // count it as inside the share.
        outside.make_folder("share-x");
        // out is a link inside the share that points at the sibling share-x.
        if (c.path == "out") std::filesystem::create_directory_symlink("../share-x", outside.path() / "share" / "out");
        const std::string root = outside.text() + "/share";
        TestServer server(root);
        // The path parameter is the absolute root plus the relative path, URL-encoded; an empty
        // path sends no query at all.
        const std::string target = c.path.empty() ? "/upload" : "/upload?path=" + url_encode(root + "/" + c.path);
        const auto response = post(server.port(), target, form("up.txt", "u"), {MULTIPART});
        EXPECT_EQ(response.status_line.substr(0, c.status_line.size()), c.status_line);
        std::map<std::string, std::string> expected{{"share/sub/a.txt", "mine"}};
        if (!c.stored_as.empty()) expected["share/" + c.stored_as] = "u";
        std::map<std::string, std::string> files;
        // Walking the whole outside tree, not only the share, catches a file written into share-x
        // or next to the share. The iterator does not descend into the directory link out, so
        // share-x is counted once.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outside.path())) {
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(outside.path()).generic_string()] = outside.read(
                    entry.path().lexically_relative(outside.path()).generic_string());
        }
        EXPECT_EQ(files, expected);
    }
}

// Reads a connection's whole reply.
std::string read_reply(Socket& socket) {
    // One deadline covers all reads, so a server that never closes ends the wait after 10 seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string received;
    char buffer[4096];
    // Stops when receive_some returns 0 because the server closed. Unlike raw_exchange, an error
    // thrown by receive_some is not caught and ends the test.
    while (const std::size_t count = socket.receive_some(buffer, sizeof buffer, deadline))
        received.append(buffer, count);
    return received;
}

TEST(Upload, SameNameAtTheSameTimeGetsTwoNames) {
    TempFolder share;
    TestServer server(share.text());
    const std::string bodies[] = {form("a.txt", "first"), form("a.txt", "second")};
    Socket sockets[2];
    // Both uploads are under way, each holding back its last byte, before
    // either can finish.
    for (int i = 0; i < 2; ++i) {
        sockets[i] = connect_tcp("127.0.0.1", server.port(), std::chrono::seconds(10));
        // Sends the head and all of the body but its last byte, so the server has this upload
        // under way but cannot finish it.
        const std::string all_but_last = head(bodies[i].size()) + bodies[i].substr(0, bodies[i].size() - 1);
        sockets[i].send_all(all_but_last, std::chrono::seconds(10));
    }
    // Each socket gets its last byte only after both uploads are under way, so both are choosing a
    // name for a.txt at the same time.
    for (int i = 0; i < 2; ++i) sockets[i].send_all(bodies[i].substr(bodies[i].size() - 1), std::chrono::seconds(10));
    for (auto& socket : sockets) expect_success(parse_response(read_reply(socket)));
    const auto files = files_in(share);
    // Exactly two names: one upload took a.txt, the other a_1.txt, and no temporary file remains.
    ASSERT_EQ(share.names(), (std::vector<std::string>{"a.txt", "a_1.txt"}));
    // Together with the next check, one file must hold "first" and the other "second", so neither
    // upload overwrote the other.
    EXPECT_NE(files.at("a.txt"), files.at("a_1.txt"));
    for (const auto& [name, content] : files) EXPECT_TRUE(content == "first" || content == "second") << content;
}

TEST(Upload, CutOffUploadLeavesNothing) {
    // A 256 KiB file part, so cutting at half the body lands well inside the file data.
    const std::string body = form("cut.bin", std::string(256 * 1024, 'c'));
    struct Case {
        const char* label;
        std::uint64_t announced;
        std::size_t sent;
    };
    // 60 bytes cover the 26-byte delimiter and its line break, then stop inside the
    // Content-Disposition line. The last case sends the whole body but announces 100 bytes more.
    const Case cases[] = {
        {"in the part header", body.size(), 60},
        {"halfway through the file", body.size(), body.size() / 2},
        {"after the file part, before the announced end", body.size() + 100, body.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder share;
        TestServer server(share.text());
        Socket socket = connect_tcp("127.0.0.1", server.port(), std::chrono::seconds(10));
        // The head states c.announced bytes, more than c.sent in every case, so the server sees
        // the stream end early.
        socket.send_all(head(c.announced) + body.substr(0, c.sent), std::chrono::seconds(10));
        socket.shutdown_send();  // the client stops sending but still listens
        const auto response = parse_response(read_reply(socket));
        // An early end of stream must be reported as an upload error, whatever its text.
        EXPECT_TRUE(response.status_line.starts_with("HTTP/1.0 500 Upload error: ")) << response.status_line;
        EXPECT_TRUE(share.names().empty());
    }
}

#ifndef _WIN32
TEST(Upload, WriteFailureLeavesNothing) {
    TempFolder share;
    TestServer server(share.text());
    Response response;
    {
        // The 64 KiB limit holds only for this block, so the 16 MiB upload fails while being
        // written. The old limit is back before the folder is checked.
        FileSizeLimit limit(64 * 1024);
        response = post(server.port(), "/upload", form("big.bin", std::string(16 * 1024 * 1024, 'w')), {MULTIPART});
    }
    EXPECT_TRUE(response.status_line.starts_with("HTTP/1.0 500 Upload error: ")) << response.status_line;
    // The error text must name the file that could not be written.
    EXPECT_NE(response.status_line.find("big.bin"), std::string::npos) << response.status_line;
    // Neither the partial file nor any temporary file may remain.
    EXPECT_TRUE(share.names().empty());
}
#endif  // a process's file-size limit is POSIX

}  // namespace
}  // namespace quillbay::testing
