/*
 * Serialises lines from any thread through one mutex, so two callers' lines never interleave, and
 * flushes each line at once.
 */
#include "output.h"

#include <cstdio>
#include <mutex>

namespace quillbay {
namespace {

std::mutex output_mutex;

void write_line(std::FILE* stream, const std::string& line) {
    std::lock_guard lock(output_mutex);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

void print_line(const std::string& line) { write_line(stdout, line); }
void print_error_line(const std::string& line) { write_line(stderr, line); }

}  // namespace quillbay
