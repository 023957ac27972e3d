#pragma once
// Lines for standard output and standard error, flushed at once so that a
// pipe or a log sees every message when it happens.
#include <string>

namespace quillbay {

void print_line(const std::string& line);
void print_error_line(const std::string& line);

}  // namespace quillbay
