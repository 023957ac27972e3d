#include "confinement.h"

#include <algorithm>
#include <cwctype>

#ifdef _WIN32
#include "final_path.h"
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
    return fs::weakly_canonical(absolute).lexically_normal();
#endif
}

bool is_within(const fs::path& root, const fs::path& candidate, bool ignore_case) {
    auto same = [ignore_case](const fs::path& a, const fs::path& b) {
        if (!ignore_case) return a.native() == b.native();
        const auto& x = a.native();
        const auto& y = b.native();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](auto p, auto q) {
                   return std::towlower(static_cast<wint_t>(p)) == std::towlower(static_cast<wint_t>(q));
               });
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
