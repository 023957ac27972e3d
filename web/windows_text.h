#pragma once
// Text at the edge of the Win32 API: the program works in UTF-8, Windows in
// UTF-16, and the system's error descriptions must reach the user as UTF-8
// whatever the computer's code page (a Chinese Windows uses GBK for the
// narrow API). Windows only.
#include <string>
#include <string_view>

namespace quillbay {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);
// The system's own wording of a Win32 or Winsock error code, without the
// trailing line break.
std::string windows_error_text(unsigned long code);

}  // namespace quillbay
