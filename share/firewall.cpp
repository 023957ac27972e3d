/*
 * Builds the netsh argument list for a port and turns one run's outcome into a single report line.
 * The rule name and the local port both carry the port number, so port 5995 gives
 * "name=Quillbay_5995" and "localport=5995".
 */
#include "firewall.h"

namespace quillbay {

std::vector<std::string> firewall_arguments(int port) {
    const std::string text = std::to_string(port);
    return {"advfirewall",   "firewall",        "add",          "rule",
            "name=Quillbay_" + text, "dir=in", "action=allow", "protocol=TCP",
            "localport=" + text,     "remoteip=localsubnet", "profile=private", "enable=yes"};
}

std::string firewall_report(int port, const ProcessOutcome& outcome) {
    if (outcome.started && outcome.exit_code == 0) return "已添加防火墙规则，允许端口 " + std::to_string(port) + " 入站";
    // The time-out is tested first because a run that was ended at the limit has started set as
    // well.
    const std::string reason = outcome.timed_out ? "netsh 已被终止（超时）"
                               : outcome.started ? "netsh exited with status " + std::to_string(outcome.exit_code)
                                                 : outcome.failure;
    return "添加防火墙规则失败: " + reason;
}

}  // namespace quillbay
