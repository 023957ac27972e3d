/*
 * Calls run_desktop directly; the window is linked into the program.
 */
#include "window_loader.h"

#include "desktop/run_desktop.h"

namespace quillbay {

std::optional<int> run_window(int& argc, char** argv, const ParsedArguments& parsed) {
    return run_desktop(argc, argv, parsed);
}

}  // namespace quillbay
