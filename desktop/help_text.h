#pragma once
// The usage guide shown in the About window.
#include <string>

namespace quillbay {

// 24 lines, each ended by a line feed.
const std::string& help_text();

}  // namespace quillbay
