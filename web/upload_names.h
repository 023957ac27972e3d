#pragma once
// The names an upload tries, in order, when its own name is taken.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillbay {

// Attempt 0 is the name itself; attempt n is stem, "_", n and extension, so
// candidates run a_1.txt, a_2.txt and never a_1_1.txt. The extension runs
// from the last "." on, provided something other than dots stands before it:
// archive.tar.gz -> archive.tar_1.gz, .bashrc -> .bashrc_1.
std::string numbered_name(std::string_view name, std::uint64_t attempt);

}  // namespace quillbay
