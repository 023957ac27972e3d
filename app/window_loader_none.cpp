#include "window_loader.h"

namespace quillbay {

// Built without the toolkit: the console mode is all there is.
std::optional<int> run_window(int&, char**, const ParsedArguments&) { return std::nullopt; }

}  // namespace quillbay
