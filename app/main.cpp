// The program's entry: read the command line, then run the window where a
// display is available and the console mode elsewhere.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_mode.h"
#include "output.h"
#include "startup.h"
#include "window_loader.h"
#include "web/path_text.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// The words after the program name as UTF-8 text; on Windows they come from
// the wide command line so that folder names in any script arrive intact.
std::vector<std::string> argument_words(int argc, char** argv) {
    std::vector<std::string> words;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) words.push_back(quillbay::path_to_utf8(std::filesystem::path(wide[i])));
    if (wide) LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
#endif
    return words;
}

bool display_available() {
#ifdef _WIN32
    return true;
#else
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Every message is UTF-8; a Chinese console would otherwise show it garbled.
    SetConsoleOutputCP(CP_UTF8);
#endif
    const auto parsed = quillbay::parse_arguments(argument_words(argc, argv), quillbay::path_text_exists,
                                                  quillbay::print_line);
    if (const auto notice = quillbay::shared_path_notice(parsed)) quillbay::print_line(*notice);
    if (const auto notice = quillbay::port_notice(parsed)) quillbay::print_line(*notice);

    std::optional<int> status;
    if (display_available()) status = quillbay::run_window(argc, argv, parsed);
    if (!status) status = quillbay::run_console_mode(parsed);
    // Background threads of a stop may still be winding down; they are
    // abandoned with the process rather than raced by static destructors.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(*status);
}
