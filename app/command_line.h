#pragma once
// The command-line grammar: "-p"/"--port" options anywhere, every other word
// a word of the folder path.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbay {

struct ParsedArguments {
    std::optional<std::string> initial_path;  // may be the empty text (the working folder)
    std::optional<long long> initial_port;    // not range-tested here
    bool auto_start = false;
    bool named_missing_path = false;  // path words were given but name nothing
};

using PathExists = std::function<bool(const std::string& path)>;
using LineSink = std::function<void(const std::string& line)>;

// words: the argument words after the program name, as UTF-8 text.
ParsedArguments parse_arguments(const std::vector<std::string>& words, const PathExists& exists,
                                const LineSink& out);

// A whole decimal number: blanks around it, an optional sign, digits of any
// script (full-width ones included) with single underscores between digits.
std::optional<long long> parse_port_value(const std::string& word);

}  // namespace quillbay
