/*
 * Picks the default share folder as Downloads under the user's home, taken from USERPROFILE on
 * Windows and HOME elsewhere. When that variable is unset or empty, the current directory stands
 * in for the home.
 */
#include "default_paths.h"

#include <cstdlib>

#include "web/path_text.h"

namespace quillbay {
namespace {

std::filesystem::path home_folder() {
#ifdef _WIN32
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile) return profile;
#else
    if (const char* home = std::getenv("HOME"); home && *home) return home;
#endif
    return ".";
}

}  // namespace

const std::string& default_share_path() {
    static const std::string path = path_to_utf8(home_folder() / "Downloads");
    return path;
}

}  // namespace quillbay
