// The rule that keeps every request inside the shared folder, on a real
// folder tree with links.
#include <gtest/gtest.h>

#include "temp_folder.h"
#include "web/confinement.h"

namespace quillbay {
namespace {

using testing::TempFolder;

#ifndef _WIN32  // links and "/" as the root are POSIX here; tests/windows has the Windows table
// Each candidate and the root are resolved before the comparison, so links count by where they
// lead. A link inside the share to a folder inside it passes, while links to "outside" fail. Paths
// that do not exist yet pass when they end up below the root, but "missing/../../outside" fails
// because ".." is resolved.
TEST(Confinement, TableOfCandidates) {
    TempFolder temp;
    temp.make_folder("share/docs");
    temp.make_folder("share-sibling");
    temp.make_folder("outside");
    temp.write("outside/secret.txt", "s");
    // Folder link from inside the share to a folder outside it.
    std::filesystem::create_directory_symlink(temp.path() / "outside", temp.path() / "share/to-outside");
    std::filesystem::create_directory_symlink(temp.path() / "share/docs", temp.path() / "share/to-docs");
    // File link to a file outside the share.
    std::filesystem::create_symlink(temp.path() / "outside/secret.txt", temp.path() / "share/secret-link");

    // The root is resolved the same way as the candidates, so both sides compare in the same form.
    const auto root = resolve_path(temp.path() / "share");
    const std::pair<std::filesystem::path, bool> cases[] = {
        {temp.path() / "share", true},
        {temp.path() / "share/docs", true},
        {temp.path() / "share/docs/../docs/new.txt", true},
        {temp.path() / "share/not/there/yet.txt", true},
        {temp.path() / "share/to-docs/a.txt", true},
        {temp.path() / "share/..", false},
        {temp.path() / "share/docs/../../outside", false},
        {temp.path() / "share-sibling", false},
        {temp.path() / "share/to-outside", false},
        {temp.path() / "share/to-outside/secret.txt", false},
        {temp.path() / "share/secret-link", false},
        {temp.path() / "share/missing/../../outside", false},
        {"/", false},
    };
    for (const auto& [candidate, inside] : cases) {
        EXPECT_EQ(is_within(root, resolve_path(candidate)), inside) << candidate;
    }
}
#endif

// Paths compare by whole components, so "/srv/shared" is not below "/srv/share". The third
// argument decides whether letter case is ignored.
TEST(Confinement, ComparesWholeComponents) {
    EXPECT_TRUE(is_within("/srv/share", "/srv/share/a", false));
    EXPECT_FALSE(is_within("/srv/share", "/srv/shared", false));
    EXPECT_FALSE(is_within("/srv/share", "/srv", false));
    EXPECT_TRUE(is_within("/srv/Share", "/srv/share/A", true));
    EXPECT_FALSE(is_within("/srv/Share", "/srv/share/A", false));
}

}  // namespace
}  // namespace quillbay
