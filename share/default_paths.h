#pragma once
#include <string>

namespace quillbay {

// The user's home folder joined with "Downloads", computed once.
const std::string& default_share_path();

}  // namespace quillbay
