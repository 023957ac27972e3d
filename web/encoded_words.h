#pragma once
// RFC 2047 encoded words for the "filename" parameter of a download, which
// older browsers read where they do not know the RFC 5987 form.
#include <string>
#include <string_view>

namespace quillbay {

std::string encode_words(std::string_view utf8_name);

}  // namespace quillbay
