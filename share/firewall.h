#pragma once
// The inbound firewall rule for the share's port (Windows only; elsewhere
// nothing runs and nothing is printed).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillbay {

// The twelve arguments of "netsh", each passed as its own word.
std::vector<std::string> firewall_arguments(int port);

// How long the share's start waits for netsh. It is done in well under a
// second; one that is still running after this is stuck (a hung policy
// service, a suspended process) and would hold the start up for good.
inline constexpr std::chrono::milliseconds FIREWALL_COMMAND_TIME_LIMIT{10000};

struct ProcessOutcome {
    bool started = false;
    int exit_code = -1;
    std::string failure;     // why it could not run
    bool timed_out = false;  // still running at the limit, so it was ended
};

// Runs a program without a shell, waits for it at most `limit`, captures and
// discards its output. One still running at the limit is ended and reported
// as timed out. Only implemented where a firewall rule is added.
ProcessOutcome run_program(const std::string& program, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds limit = FIREWALL_COMMAND_TIME_LIMIT);

// Adds the rule and reports to `out`; never fails outwards.
void allow_firewall_access(int port, const std::function<void(const std::string&)>& out);

// The report for one run of the firewall command.
std::string firewall_report(int port, const ProcessOutcome& outcome);

}  // namespace quillbay
