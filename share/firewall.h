#pragma once
// The inbound firewall rule for the share's port (Windows only; elsewhere
// nothing runs and nothing is printed).
#include <functional>
#include <string>
#include <vector>

namespace quillbay {

// The twelve arguments of "netsh", each passed as its own word.
std::vector<std::string> firewall_arguments(int port);

struct ProcessOutcome {
    bool started = false;
    int exit_code = -1;
    std::string failure;  // why it could not run
};

// Runs a program without a shell, waits for it, captures and discards its
// output. Only implemented where a firewall rule is added.
ProcessOutcome run_program(const std::string& program, const std::vector<std::string>& arguments);

// Adds the rule and reports to `out`; never fails outwards.
void allow_firewall_access(int port, const std::function<void(const std::string&)>& out);

// The report for one run of the firewall command.
std::string firewall_report(int port, const ProcessOutcome& outcome);

}  // namespace quillbay
