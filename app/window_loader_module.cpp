#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "output.h"
#include "window_loader.h"

namespace quillbay {
namespace {

// The module sits beside the program, wherever the program was copied to.
std::filesystem::path module_path() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path folder =
        length > 0 ? std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path()
                   : std::filesystem::path(".");
    return folder / QUILLBAY_WINDOW_MODULE;
}

}  // namespace

std::optional<int> run_window(int& argc, char** argv, const ParsedArguments& parsed) {
    const auto path = module_path();
    // Kept loaded for the rest of the process: the toolkit's own threads and
    // exit handlers may still run from it.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<WindowEntry>(::dlsym(module, WINDOW_ENTRY_NAME)) : nullptr;
    if (!entry) {
        const char* reason = ::dlerror();
        print_error_line(std::string("无法打开窗口，改用命令行模式: ") + (reason ? reason : path.string()));
        return std::nullopt;
    }
    return entry(&argc, argv, &parsed);
}

}  // namespace quillbay
