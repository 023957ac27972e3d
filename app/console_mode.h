#pragma once
// The program without its window: the same start-up, a share on the folder
// and port the window would have started with, status lines on standard
// output, and a clean stop on Ctrl+C or SIGTERM.
#include "command_line.h"

namespace quillbay {

// Returns the process's exit status: 0 after a stop, 1 when the share could
// not start, 2 when the folder or the port is unusable.
int run_console_mode(const ParsedArguments& parsed);

}  // namespace quillbay
