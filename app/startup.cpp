/*
 * Derives the window's initial folder and port text from the parsed arguments and decides whether
 * the automatic start shares. check_start_fields then validates that text the same way before any
 * start. An empty path and a zero port count as not given and fall back to the defaults.
 */
#include "startup.h"

#include "share/file_sharer.h"

namespace quillbay {
namespace {

// Trims only ASCII blanks, unlike the Unicode trimming inside parse_port_value.
std::string trim_blanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

bool in_port_range(long long value) { return value >= 1 && value <= 65535; }

}  // namespace

StartupFields settle_startup_fields(const ParsedArguments& parsed, const std::string& default_share_path,
                                    const PathExists& exists) {
    StartupFields fields;
    const bool has_path = parsed.initial_path && !parsed.initial_path->empty();
    const bool has_port = parsed.initial_port && *parsed.initial_port != 0;
    fields.path_field = has_path ? *parsed.initial_path : default_share_path;
    fields.port_field = has_port ? std::to_string(*parsed.initial_port) : std::to_string(DEFAULT_PORT);

    fields.auto_start_runs = has_path || has_port;
    if (!fields.auto_start_runs) return fields;

    // A given path that exists wins; otherwise the default path stays in the field.
    const std::string folder = has_path && exists(*parsed.initial_path) ? *parsed.initial_path : fields.path_field;
    const std::optional<long long> port =
        has_port && in_port_range(*parsed.initial_port) ? parsed.initial_port : std::nullopt;
    if (!folder.empty()) fields.path_field = folder;
    if (port) fields.port_field = std::to_string(*port);
    // A port given alone never shares here, because parse_arguments clears auto_start when no path
    // words remain.
    if (parsed.auto_start && exists(folder)) {
        fields.auto_start_shares = true;
        fields.auto_start_notice =
            "自动启动共享：路径=" + folder + "，端口=" + std::to_string(port ? *port : DEFAULT_PORT);
    }
    return fields;
}

FieldCheck check_start_fields(const std::string& path_field, const std::string& port_field,
                              const PathExists& exists) {
    FieldCheck check;
    check.folder = trim_blanks(path_field);
    if (check.folder.empty() || !exists(check.folder)) {
        check.error = INVALID_PATH_WARNING;
        return check;
    }
    // Reuses the command-line number grammar, so " 8_080 " or full-width digits are accepted in
    // the field.
    const auto port = parse_port_value(trim_blanks(port_field));
    if (!port || !in_port_range(*port)) {
        check.error = INVALID_PORT_WARNING;
        check.port_invalid = true;
        return check;
    }
    // The range check above makes this narrowing to int exact.
    check.port = static_cast<int>(*port);
    return check;
}

std::optional<std::string> shared_path_notice(const ParsedArguments& parsed) {
    if (parsed.initial_path && !parsed.initial_path->empty()) return "解析到共享路径: " + *parsed.initial_path;
    return std::nullopt;
}

std::optional<std::string> port_notice(const ParsedArguments& parsed) {
    if (parsed.initial_port && *parsed.initial_port != 0) return "解析到端口: " + std::to_string(*parsed.initial_port);
    return std::nullopt;
}

}  // namespace quillbay
