#pragma once
// The program with its window: the toolkit, the main window filled from the
// command line, and the event loop until that window is destroyed.
#include "app/command_line.h"

namespace quillbay {

// Returns the event loop's exit status.
int run_desktop(int& argc, char** argv, const ParsedArguments& parsed);

}  // namespace quillbay
