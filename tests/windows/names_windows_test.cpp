// Chinese names end to end through the real server, in a share whose own
// path is Chinese and holds spaces: the wide-character file API is what keeps
// them from turning into 404s.
#include <gtest/gtest.h>

#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/listing_page.h"
#include "web/path_text.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

// Builds a multipart body with one part named "file", delimited by "b0undary", the boundary the
// upload tests name in their Content-Type header; the last delimiter carries the closing "--".
std::string form(const std::string& filename, const std::string& content) {
    return "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--b0undary--\r\n";
}

// Each test gets a fresh temporary folder holding a Chinese-named share with one file and one
// subfolder, and a server rooted at that share. Members are destroyed in reverse order of
// declaration, so server_ goes before temp_ and the server stops before its folder is removed.
class ChineseNames : public ::testing::Test {
protected:
    ChineseNames() {
        temp_.write("共享 文件夹/报告 2024.txt", "内容");
        temp_.make_folder("共享 文件夹/子 目录");
        server_ = std::make_unique<TestServer>(root());
    }
    // Joined with a backslash, so this is the native Windows form that the listing and the /dir
    // links are expected to carry.
    std::string root() const { return temp_.text() + "\\共享 文件夹"; }
    std::uint16_t port() const { return server_->port(); }

    TempFolder temp_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(ChineseNames, ListingShowsNamesAndCarriesTheNativeFolderPath) {
    const auto page = get(port(), "/");
    ASSERT_EQ(page.status, 200) << page.status_line;
    EXPECT_NE(page.body.find("报告 2024.txt"), std::string::npos);
    EXPECT_NE(page.body.find("子 目录"), std::string::npos);
    // The folder as a drive-letter path with "\", URL-encoded.
    const std::string encoded = url_encode(root());
    // After the one-letter drive, ':' and '\' percent-encode as "%3A%5C", so "C:\..." becomes
    // "C%3A%5C...".
    EXPECT_EQ(encoded.substr(1, 6), "%3A%5C") << encoded;
    EXPECT_NE(page.body.find(encoded), std::string::npos);

    // /dir is given the subfolder's full native path, not a path relative to the share.
    const auto sub = get(port(), "/dir?path=" + url_encode(root() + "\\子 目录"));
    EXPECT_EQ(sub.status, 200);
    EXPECT_NE(sub.body.find(url_encode(root() + "\\子 目录")), std::string::npos);
}

TEST_F(ChineseNames, DownloadCarriesBothFilenameForms) {
    // Only the bare name is sent, and the file sits in the share's root folder.
    const auto response = get(port(), "/download?file=" + url_encode("报告 2024.txt"));
    ASSERT_EQ(response.status, 200) << response.status_line;
    // Two forms of one name: a quoted RFC 2047 encoded word in "filename", and RFC 5987
    // percent-encoded UTF-8 in "filename*".
    EXPECT_EQ(response.header("Content-Disposition"),
              "attachment; filename=\"=?utf-8?b?5oql5ZGKIDIwMjQudHh0?=\"; "
              "filename*=UTF-8''%E6%8A%A5%E5%91%8A%202024.txt");
    // Two Chinese characters at three UTF-8 bytes each make 6.
    EXPECT_EQ(response.header("Content-Length"), "6");
    EXPECT_EQ(response.body, "内容");
}

TEST_F(ChineseNames, UploadRenameAndDelete) {
    const std::string body = form("照片 一.jpg", "jpeg");
    const auto uploaded = post(port(), "/upload?path=" + url_encode(root() + "\\子 目录"), body,
                               {"Content-Type: multipart/form-data; boundary=b0undary"});
    EXPECT_EQ(uploaded.status, 200) << uploaded.status_line;
    EXPECT_EQ(temp_.read("共享 文件夹/子 目录/照片 一.jpg"), "jpeg");

    // The same name uploaded again does not overwrite: the copy gets "_1" before its extension.
    const auto again = post(port(), "/upload?path=" + url_encode(root() + "\\子 目录"), body,
                            {"Content-Type: multipart/form-data; boundary=b0undary"});
    EXPECT_EQ(again.status, 200) << again.status_line;
    EXPECT_TRUE(temp_.exists("共享 文件夹/子 目录/照片 一_1.jpg"));

    const auto renamed =
        post(port(), "/rename?old=" + url_encode("报告 2024.txt") + "&new=" + url_encode("总结 二〇二四.txt"));
    EXPECT_EQ(renamed.status, 200) << renamed.status_line;
    EXPECT_EQ(temp_.read("共享 文件夹/总结 二〇二四.txt"), "内容");
    EXPECT_FALSE(temp_.exists("共享 文件夹/报告 2024.txt"));

    const auto deleted = get(port(), "/delete?file=" + url_encode("总结 二〇二四.txt"));
    EXPECT_EQ(deleted.status, 200) << deleted.status_line;
    EXPECT_FALSE(temp_.exists("共享 文件夹/总结 二〇二四.txt"));
}

// Each ancestor link carries the URL-encoded drive-letter path, and the last link's text is the
// subfolder's own name.
TEST(WindowsBreadcrumb, LinksCarryDriveLetterPaths) {
    const std::string trail = get_breadcrumb(path_from_utf8("D:\\共享"), path_from_utf8("D:\\共享\\子"));
    EXPECT_NE(trail.find("href=\"/dir?path=D%3A%5C%E5%85%B1%E4%BA%AB\""), std::string::npos) << trail;
    EXPECT_NE(trail.find("href=\"/dir?path=D%3A%5C%E5%85%B1%E4%BA%AB%5C%E5%AD%90\">子</a>"), std::string::npos)
        << trail;
}

}  // namespace
}  // namespace quillbay::testing
