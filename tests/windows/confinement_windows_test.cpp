// The confinement rule with Windows rules: drive letters, "\" and "/" both
// separating, letter case ignored, ".." folded, and links or junctions
// followed by the system.
#include <gtest/gtest.h>

#include "http_client.h"
#include "temp_folder.h"
#include "test_server.h"
#include "web/confinement.h"
#include "web/path_text.h"
#include "web/url.h"

namespace quillbay::testing {
namespace {

namespace fs = std::filesystem;

// Works on path text alone: drive letters and names compare without regard to case, including
// non-ASCII letters such as Ä and ä, and "\" and "/" both count as separators. The root itself and
// a trailing separator count as inside. A sibling whose name only starts with the root's
// ("Ärger-old"), the root's parent, another drive and a UNC path are outside.
TEST(WindowsConfinement, ComparesDrivesSeparatorsAndCase) {
    // The path is built from UTF-8 so the Ä survives into fs::path.
    const fs::path root = path_from_utf8("C:\\Share\\Ärger");
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Share\\Ärger", true},
        {"c:\\share\\ärger\\a.txt", true},
        {"C:/Share/Ärger/sub/b.txt", true},
        {"C:\\SHARE\\ÄRGER\\", true},
        {"C:\\Share\\Ärger-old\\a.txt", false},
        {"C:\\Share", false},
        {"D:\\Share\\Ärger\\a.txt", false},
        {"\\\\server\\Share\\Ärger", false},
    };
    for (const auto& [candidate, inside] : cases) {
        EXPECT_EQ(is_within(root, path_from_utf8(candidate)), inside) << candidate;
    }
}

TEST(WindowsConfinement, RealFoldersResolvedWithWindowsRules) {
    TempFolder temp;
    temp.make_folder("Share/docs");
    temp.make_folder("Share-sibling");
    temp.write("outside/secret.txt", "s");
    const std::string base = temp.text();
    // The root is resolved the same way as every candidate, so both sides of is_within take the
    // same form.
    const fs::path root = resolve_path(path_from_utf8(base + "\\Share"));
    // Resolving gives the letter case stored on disk, so the upper-case spelling equals root /
    // "docs".
    EXPECT_EQ(resolve_path(path_from_utf8(base + "\\SHARE\\DOCS")), root / "docs") << "letter case as stored";

    // A tail that does not exist yet ("not\there\yet.txt") still counts as inside, so a new file
    // can be named. A ".." after a missing folder still climbs out, as in the
    // "missing\..\..\outside" case. base.substr(2) removes the drive letter and colon so that "Q:"
    // takes their place.
    const std::pair<std::string, bool> cases[] = {
        {base + "\\share\\docs", true},
        {base + "/Share/docs/../docs/new.txt", true},
        {base + "\\Share\\not\\there\\yet.txt", true},
        {base + "\\Share\\..", false},
        {base + "\\Share\\docs\\..\\..\\outside", false},
        {base + "\\Share-sibling", false},
        {base + "\\Share\\missing\\..\\..\\outside\\secret.txt", false},
        {"Q:" + base.substr(2) + "\\Share\\docs", false},
    };
    for (const auto& [candidate, inside] : cases) {
        EXPECT_EQ(is_within(root, resolve_path(path_from_utf8(candidate))), inside) << candidate;
    }
}

// Links made on the build machine (see CMakeLists.txt), which wine shows as
// the reparse points that Windows links and junctions are.
class WindowsLinks : public ::testing::Test {
protected:
    // QUILLBAY_LINK_FIXTURE comes from the build; fs::absolute ties it to the current folder when
    // the fixture starts.
    fs::path fixture_ = fs::absolute(QUILLBAY_LINK_FIXTURE);
    fs::path share_ = fixture_ / "share";
};

TEST_F(WindowsLinks, AreFollowedBeforeTheComparison) {
    const fs::path root = resolve_path(share_);
    // "new.txt" does not exist, but its parent link leads inside, so it counts as inside; the file
    // link "secret-link.txt" leads out, so it counts as outside.
    const std::pair<fs::path, bool> cases[] = {
        {share_ / "to-docs" / "note.txt", true},
        {share_ / "to-docs" / "new.txt", true},
        {share_ / "to-outside", false},
        {share_ / "to-outside" / "secret.txt", false},
        {share_ / "secret-link.txt", false},
    };
    for (const auto& [candidate, inside] : cases) {
        EXPECT_EQ(is_within(root, resolve_path(candidate)), inside) << candidate;
    }
}

TEST_F(WindowsLinks, ServerRefusesALinkLeadingOutAndServesOneLeadingIn) {
    // The server shares the fixture's folder, whose links lead both in and out.
    TestServer server(path_to_utf8(share_));
    // A file link that leads outside is refused with 403, checked on the whole status line.
    const auto leak = get(server.port(), "/download?file=secret-link.txt");
    EXPECT_EQ(leak.status_line, "HTTP/1.0 403 Access denied");
    // The link folder goes in the path query, url_encoded so its separators and colon come through
    // query decoding intact.
    const auto through = get(server.port(), "/download?file=secret.txt&path=" +
                                                url_encode(path_to_utf8(share_ / "to-outside")));
    EXPECT_EQ(through.status_line, "HTTP/1.0 403 Access denied");
    const auto inside = get(server.port(), "/download?file=note.txt&path=" +
                                               url_encode(path_to_utf8(share_ / "to-docs")));
    // A folder link that leads into the share is served normally, and the body is the note's text.
    EXPECT_EQ(inside.status, 200);
    EXPECT_EQ(inside.body, "note");
}

}  // namespace
}  // namespace quillbay::testing
