#include "confinement.h"

#include "path_text.h"
#include "unicode.h"

#ifdef _WIN32
#include "final_path.h"
#else
#include <limits.h>
#include <stdlib.h>
#endif

namespace quillbay {
namespace fs = std::filesystem;

fs::path resolve_path(const fs::path& path) {
    const fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : path);
#ifdef _WIN32
    // The C++ library follows no links or junctions on Windows: the system
    // resolves them instead.
    return resolve_final_path(absolute);
#else
    // An existing path, the usual case, resolves in one call; the library's
    // way first tests which part exists.
    char resolved[PATH_MAX];
    if (::realpath(absolute.c_str(), resolved)) return fs::path(resolved);
    return fs::weakly_canonical(absolute).lexically_normal();
#endif
}

bool is_within(const fs::path& root, const fs::path& candidate, bool ignore_case) {
    auto same = [ignore_case](const fs::path& a, const fs::path& b) {
        // The root folder's component is its separator, which on Windows may
        // be either slash: C:/ and C:\ name one folder.
        const auto root_directory = [](const fs::path& p) { return p.has_root_directory() && !p.has_root_name(); };
        if (root_directory(a) && root_directory(b)) return true;
        if (!ignore_case) return a.native() == b.native();
        // The C library's towlower() maps only ASCII on Windows, where "Ä"
        // and "ä" name the same folder: fold with the full Unicode table.
        return unicode_lower(utf8_decode_lossy(path_to_utf8(a))) == unicode_lower(utf8_decode_lossy(path_to_utf8(b)));
    };
    auto r = root.begin(), c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        // A trailing separator leaves an empty last component; it names the
        // folder itself.
        if (r->empty()) continue;
        if (c == candidate.end() || !same(*r, *c)) return false;
    }
    return true;
}

bool is_within(const fs::path& root, const fs::path& candidate) {
#ifdef _WIN32
    return is_within(root, candidate, true);
#else
    return is_within(root, candidate, false);
#endif
}

}  // namespace quillbay
