#pragma once
// Small UTF-8 helpers. The server works on UTF-8 text throughout; these turn
// raw bytes into it and back without any locale.
#include <string>
#include <string_view>

namespace quillbay {

// Decodes bytes as UTF-8; every invalid sequence becomes U+FFFD.
std::u32string utf8_decode_lossy(std::string_view bytes);
// Decodes bytes as UTF-8, dropping invalid sequences.
std::string utf8_drop_invalid(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
std::string utf8_encode(std::u32string_view text);
void utf8_append(std::string& out, char32_t code_point);
// One character per byte: the ISO-8859-1 reading of bytes, as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);
// The reverse where it can: UTF-8 text whose characters are all below U+0100
// becomes those bytes; any other character becomes '?'.
std::string utf8_to_latin1_lossy(std::string_view utf8);

// Full Unicode lower-case mapping, independent of any locale.
std::u32string unicode_lower(std::u32string_view text);

}  // namespace quillbay
