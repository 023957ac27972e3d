#pragma once
// Opening the window. Where the window lives in a module of its own, the
// toolkit is loaded only when a window is wanted, so the console mode of a
// headless machine carries none of it. The platform ways live in
// window_loader_module.cpp (a module beside the program) and
// window_loader_linked.cpp (the window linked into the program).
#include <optional>

#include "command_line.h"

namespace quillbay {

// Runs the window until it is closed and returns the program's exit status;
// nothing when no window can be opened (the reason is printed), so the
// caller goes on in console mode.
std::optional<int> run_window(int& argc, char** argv, const ParsedArguments& parsed);

// The name of the function the window module exports, and its type.
inline constexpr const char* WINDOW_ENTRY_NAME = "quillbay_run_window";
using WindowEntry = int (*)(int* argc, char** argv, const ParsedArguments* parsed);

}  // namespace quillbay
