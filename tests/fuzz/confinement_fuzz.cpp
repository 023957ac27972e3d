// The confinement rule against relative paths of any shape, in a real folder
// tree with links that lead inside, outside, to the folder above, in a
// circle and nowhere. Whatever the path, the rule may accept it only when the
// kernel, walking the same path, stays within the share: an existing target
// must really lie inside, and a missing one may only be created inside.
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "web/confinement.h"

using namespace quillbay;
namespace fs = std::filesystem;

namespace {

struct Tree {
    fs::path base;
    fs::path root;  // resolved
};

// Made once per process; left behind in the temporary folder is harmless,
// but it is removed at exit.
const Tree& tree() {
    static const Tree made = [] {
        char pattern[] = "/tmp/quillbay-fuzz-XXXXXX";
        const char* created = ::mkdtemp(pattern);
        FUZZ_CHECK(created != nullptr);
        Tree t;
        t.base = fs::canonical(created);
        t.root = t.base / "share";
        fs::create_directories(t.root / "sub/deep");
        fs::create_directories(t.base / "outside");
        fs::create_directories(t.base / "share-sibling");
        std::FILE* file = std::fopen((t.root / "a.txt").c_str(), "w");
        if (file) std::fclose(file);
        fs::create_directory_symlink("../outside", t.root / "out");
        fs::create_directory_symlink(t.base / "outside", t.root / "abs");
        fs::create_directory_symlink("..", t.root / "sub/up");
        fs::create_directory_symlink("../..", t.root / "sub/deep/up2");
        fs::create_directory_symlink("deep", t.root / "sub/in");
        fs::create_symlink("loop", t.root / "loop");
        fs::create_symlink("../outside/none", t.root / "dangling");
        fs::create_symlink("../share-sibling", t.root / "sib");
        std::atexit([] { std::error_code ignored; fs::remove_all(tree().base, ignored); });
        return t;
    }();
    return made;
}

const char* const COMPONENTS[] = {".",    "..",  "sub",      "deep", "a.txt", "out",   "abs",  "up",
                                  "up2",  "in",  "loop",     "dangling", "sib", "missing", "share", "share-sibling",
                                  "outside", "", "a.txt.",  "..."};

// The kernel's own resolution of an existing path, or nothing.
std::optional<fs::path> real(const fs::path& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return fs::path(buffer);
}

bool really_inside(const fs::path& root, const fs::path& real_path) {
    const std::string r = root.native(), p = real_path.native();
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Tree& t = tree();
    fuzz::InputStream stream(data, size);
    // Either a path built from the tree's own names, which reaches the links
    // quickly, or the bytes as they are.
    std::string relative;
    if (stream.byte() & 1) {
        for (int i = 0; i < 12 && !stream.rest().empty(); ++i) {
            if (i > 0) relative += '/';
            relative += COMPONENTS[stream.byte() % std::size(COMPONENTS)];
        }
    } else {
        relative = std::string(stream.rest());
    }
    if (relative.find('\0') != std::string::npos) return 0;
    const fs::path target = t.root / relative;

    fs::path resolved;
    try {
        resolved = resolve_path(target);
    } catch (const fs::filesystem_error&) {
        return 0;  // a loop or an over-long name: refused as a failure
    }
    const bool accepted = is_within(t.root, resolved);

    if (const auto walked = real(target)) {
        // It exists: accepted exactly when it really lies inside.
        FUZZ_CHECK(accepted == really_inside(t.root, *walked));
    } else if (accepted) {
        // It does not exist: whatever creates it creates it in its parent,
        // which must then lie inside.
        if (const auto parent = real(target.parent_path())) FUZZ_CHECK(really_inside(t.root, *parent));
    }
    return 0;
}
