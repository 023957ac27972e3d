// Download, delete and rename through the real listener, confined to the
// share whatever the request says.
#include <gtest/gtest.h>

#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/socket.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

class FileActions : public ::testing::Test {
protected:
    // server_ is built from share_root(), which reads temp_. This works only because temp_ is
    // declared before server_ and so is constructed first. The files below are written after the
    // server has started.
    FileActions() : server_(share_root()) {
        temp_.write("share/a.txt", "alpha");
        // A name holding non-ASCII characters, a space, '&', an apostrophe and '"' tests the URL
        // encoding of the request and the quoting in Content-Disposition. It is written only where
        // file names may hold '"'.
        if (QUOTES_IN_NAMES) temp_.write("share/报告 a&b'\".txt", "report");
        // The zero-byte file serves two cases: the Content-Length "0" download and an existing
        // target that a rename must not replace.
        temp_.write("share/empty.bin", "");
        temp_.make_folder("share/sub");
        temp_.write("share/sub/inner.txt", "inner");
        // outside and share-sibling sit next to share. share-sibling begins with the same
        // characters as share, so a request for it succeeds only if the containment check treats
        // it as inside the share.
        temp_.write("outside/secret.txt", "secret");
        temp_.write("share-sibling/x.txt", "sibling");
        if (LINKS) {
            // leak.txt points out of the share and must be refused. alias.txt points at a file
            // inside the share and must be served.
            std::filesystem::create_symlink(temp_.path() / "outside/secret.txt", temp_.path() / "share/leak.txt");
            std::filesystem::create_symlink(temp_.path() / "share/a.txt", temp_.path() / "share/alias.txt");
        }
    }
#ifdef _WIN32
    // The C++ library cannot make symbolic links on Windows, and Windows file
    // names cannot hold '"'; tests/windows covers links and Chinese names there.
    static constexpr bool LINKS = false;
    static constexpr bool QUOTES_IN_NAMES = false;
#else
    static constexpr bool LINKS = true;
    static constexpr bool QUOTES_IN_NAMES = true;
#endif
    std::string share_root() { return temp_.text() + "/share"; }
    // Builds the URL-encoded absolute path used for the path= parameter. The relative argument
    // must start with '/', so "/sub" becomes the encoded form of "<root>/sub".
    std::string in_share(const std::string& relative) { return url_encode(share_root() + relative); }
    std::uint16_t port() { return server_.port(); }

    TempFolder temp_;
    TestServer server_;
};

TEST_F(FileActions, DownloadHeadAndBody) {
    if (!QUOTES_IN_NAMES) GTEST_SKIP() << "no '\"' in Windows file names";
    const auto response = get(port(), "/download?file=" + url_encode("报告 a&b'\".txt"));
    ASSERT_EQ(response.status, 200) << response.status_line;
    // Exactly five headers are expected. The first two are not checked here; the positions of the
    // last three are fixed.
    ASSERT_EQ(response.headers.size(), 5u);
    EXPECT_EQ(response.headers[2], (std::pair<std::string, std::string>{"Content-Type", "application/octet-stream"}));
    EXPECT_EQ(response.headers[3].first, "Content-Disposition");
    // The disposition carries the name twice: as a quoted filename holding a base64 encoded-word,
    // and as a filename* parameter in percent-encoded UTF-8. The '"' in the name therefore never
    // appears raw inside the quotes.
    EXPECT_EQ(response.headers[3].second,
              "attachment; filename=\"=?utf-8?b?5oql5ZGKIGEmYiciLnR4dA==?=\"; filename*=UTF-8''"
              "%E6%8A%A5%E5%91%8A%20a%26b%27%22.txt");
    // 6 is the byte length of the body "report".
    EXPECT_EQ(response.headers[4], (std::pair<std::string, std::string>{"Content-Length", "6"}));
    EXPECT_EQ(response.body, "report");
}

TEST_F(FileActions, EmptyFileAndSubFolderAndLinkInside) {
    const auto empty = get(port(), "/download?file=empty.bin");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.header("Content-Length"), "0");
    EXPECT_EQ(empty.body, "");
    // path= selects the folder that file= is resolved in, here the sub folder.
    EXPECT_EQ(get(port(), "/download?file=inner.txt&path=" + in_share("/sub")).body, "inner");
    if (LINKS) {
        // A link whose target lies inside the share is followed, so the body is a.txt's content.
        EXPECT_EQ(get(port(), "/download?file=alias.txt").body, "alpha");
    }
}

TEST_F(FileActions, RefusalsLeaveEverythingInPlace) {
    struct Case {
        std::string method;
        std::string target;
        std::string status_line;
    };
    const std::string outside = url_encode(temp_.text() + "/outside");
    // The 403 cases reach outside the share by several routes: "..", an absolute file name, a
    // path= outside the share, the prefix-sharing sibling, and a link that leads out. A missing
    // name gives 404 and a folder gives 400. Rename is checked on both old and new, and an
    // existing target, whether file or folder, gives 409.
    const Case cases[] = {
        {"GET", "/download?file=../outside/secret.txt", "HTTP/1.0 403 Access denied"},
        {"GET", "/download?file=" + url_encode(temp_.text() + "/outside/secret.txt"), "HTTP/1.0 403 Access denied"},
        {"GET", "/download?file=secret.txt&path=" + outside, "HTTP/1.0 403 Access denied"},
        {"GET", "/download?file=x.txt&path=" + url_encode(temp_.text() + "/share-sibling"), "HTTP/1.0 403 Access denied"},
        {"GET", "/download?file=leak.txt", "HTTP/1.0 403 Access denied"},
        {"GET", "/download?file=missing.txt", "HTTP/1.0 404 File not found"},
        {"GET", "/download?file=sub", "HTTP/1.0 400 Not a file"},
        {"GET", "/delete?file=../outside/secret.txt", "HTTP/1.0 403 Access denied"},
        {"GET", "/delete?file=leak.txt", "HTTP/1.0 403 Access denied"},
        {"GET", "/delete?file=missing.txt", "HTTP/1.0 404 File not found"},
        {"GET", "/delete?file=sub", "HTTP/1.0 400 Not a file"},
        {"POST", "/rename?old=a.txt&new=../outside/a.txt", "HTTP/1.0 403 Access denied"},
        {"POST", "/rename?old=../outside/secret.txt&new=s.txt", "HTTP/1.0 403 Access denied"},
        {"POST", "/rename?old=missing.txt&new=b.txt", "HTTP/1.0 404 File not found"},
        {"POST", "/rename?old=a.txt&new=empty.bin", "HTTP/1.0 409 File already exists"},
        {"POST", "/rename?old=a.txt&new=sub", "HTTP/1.0 409 File already exists"},
        {"POST", "/rename?old=sub&new=sub2", "HTTP/1.0 400 Not a file"},
    };
    // This snapshot is compared at the end. Every case, refused or not, must leave the share's
    // names unchanged.
    const auto before = temp_.names("share");
    for (const auto& c : cases) {
        // Where no links were made, leak.txt does not exist, so those cases would answer 404
        // instead of 403. They are skipped.
        if (!LINKS && c.target.find("leak.txt") != std::string::npos) continue;
        // Only GET and POST occur in the cases.
        const auto response = c.method == "GET" ? get(port(), c.target) : post(port(), c.target);
        EXPECT_EQ(response.status_line, c.status_line) << c.method << " " << c.target;
    }
    EXPECT_EQ(temp_.names("share"), before);
    EXPECT_EQ(temp_.read("outside/secret.txt"), "secret");
    EXPECT_EQ(temp_.read("share/a.txt"), "alpha");
}

TEST_F(FileActions, DeleteRemovesAFileOrJustTheLink) {
    const auto deleted = get(port(), "/delete?file=a.txt");
    EXPECT_EQ(deleted.status, 200);
    // The success body is compared as exact JSON text, spacing included.
    EXPECT_EQ(deleted.body, R"({"success": true})");
    EXPECT_FALSE(temp_.exists("share/a.txt"));

    if (!LINKS) return;
    // Deleting a.txt left alias.txt dangling. Writing a.txt again makes the link resolve, so the
    // next check shows that deleting the link removes the link alone and not its target.
    temp_.write("share/a.txt", "alpha again");
    EXPECT_EQ(get(port(), "/delete?file=alias.txt").status, 200);
    EXPECT_FALSE(temp_.exists("share/alias.txt"));
    EXPECT_EQ(temp_.read("share/a.txt"), "alpha again");
}

TEST_F(FileActions, RenameMovesWithoutReplacing) {
    if (LINKS) {
        // Renaming a link renames the link, not its target.
        EXPECT_EQ(post(port(), "/rename?old=alias.txt&new=alias2.txt").status, 200);
        // is_symlink inspects the entry itself rather than following it, so this confirms the link
        // was moved as a link.
        EXPECT_TRUE(std::filesystem::is_symlink(temp_.path() / "share/alias2.txt"));
        EXPECT_TRUE(temp_.exists("share/a.txt"));
    }

    // The new name is sent URL-encoded; it holds a space and non-ASCII characters.
    EXPECT_EQ(post(port(), "/rename?old=a.txt&new=" + url_encode("新 名.txt")).status, 200);
    EXPECT_FALSE(temp_.exists("share/a.txt"));
    EXPECT_EQ(temp_.read("share/新 名.txt"), "alpha");

    // path= applies to both old and new, so moved.txt ends up inside sub, not at the share root.
    EXPECT_EQ(post(port(), "/rename?old=inner.txt&new=moved.txt&path=" + in_share("/sub")).status, 200);
    EXPECT_EQ(temp_.read("share/sub/moved.txt"), "inner");

    // A name with folder parts moves the file into an existing folder.
    EXPECT_EQ(post(port(), "/rename?old=empty.bin&new=sub%2Fempty.bin").status, 200);
    EXPECT_TRUE(temp_.exists("share/sub/empty.bin"));

    // The target folder does not exist, so the rename fails.
    const auto no_folder = post(port(), "/rename?old=" + url_encode("新 名.txt") + "&new=nowhere%2Fx.txt");
    // rfind with position 0 checks only the prefix; the message text after it is not compared.
    EXPECT_EQ(no_folder.status_line.rfind("HTTP/1.0 500 Rename error: ", 0), 0u) << no_folder.status_line;
    // The failed rename must leave the file where it was.
    EXPECT_TRUE(temp_.exists("share/新 名.txt"));
}

TEST_F(FileActions, ClientLeavingMidDownloadCostsNothing) {
    // A 32 MiB file makes sure the download is far from finished when the client closes.
    temp_.write("share/big.bin", std::string(32 * 1024 * 1024, 'b'));
    {
        Socket client = connect_tcp("127.0.0.1", port(), 5s);
        client.send_all("GET /download?file=big.bin HTTP/1.0\r\n\r\n", 5s);
        char buffer[1024];
        // The client reads at most 1024 bytes, with a deadline five seconds ahead. The socket is
        // then closed as its scope ends.
        client.receive_some(buffer, sizeof buffer, Clock::now() + 5s);
    }  // closed after the first bytes
    // After the abandoned download, a fresh request must still be answered in full.
    EXPECT_EQ(get(port(), "/download?file=a.txt").body, "alpha");
}

}  // namespace
}  // namespace quillbay::testing
