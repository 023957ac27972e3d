#pragma once
// What the window's folder and port fields hold once start-up is over, and
// the checks a start makes on them. Pure: the console mode and the window
// share these rules.
#include <optional>
#include <string>

#include "command_line.h"

namespace quillbay {

struct StartupFields {
    std::string path_field;
    std::string port_field;
    // The automatic start runs only when the command line gave a folder or a
    // port; it starts sharing only when it also named something that exists.
    bool auto_start_runs = false;
    bool auto_start_shares = false;
    std::string auto_start_notice;  // "自动启动共享：…" when it shares
};

StartupFields settle_startup_fields(const ParsedArguments& parsed, const std::string& default_share_path,
                                    const PathExists& exists);

// The start button's checks on the two fields.
struct FieldCheck {
    std::string folder;       // trimmed
    int port = 0;             // valid when error is empty
    std::string error;        // the warning to show, empty when both are fine
    bool port_invalid = false;
};

FieldCheck check_start_fields(const std::string& path_field, const std::string& port_field, const PathExists& exists);

inline constexpr const char* INVALID_PATH_WARNING = "请选择有效的共享路径！";
inline constexpr const char* INVALID_PORT_WARNING = "请输入有效的端口号（1-65535）！";

// The two start-up notices printed before the window (or console) comes up.
std::optional<std::string> shared_path_notice(const ParsedArguments& parsed);
std::optional<std::string> port_notice(const ParsedArguments& parsed);

}  // namespace quillbay
