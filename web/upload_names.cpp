#include "upload_names.h"

namespace quillbay {

std::string numbered_name(std::string_view name, std::uint64_t attempt) {
    if (attempt == 0) return std::string(name);
    auto dot = name.rfind('.');
    // A leading dot (or a run of them) begins a hidden name, not an extension.
    if (dot != std::string_view::npos && name.substr(0, dot).find_first_not_of('.') == std::string_view::npos)
        dot = std::string_view::npos;
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    std::string result(stem);
    result += '_';
    result += std::to_string(attempt);
    result += extension;
    return result;
}

}  // namespace quillbay
