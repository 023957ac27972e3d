#include "firewall.h"

namespace quillbay {

// No firewall rule outside Windows: nothing runs and nothing is printed.
ProcessOutcome run_program(const std::string&, const std::vector<std::string>&, std::chrono::milliseconds) {
    return {false, -1, "not supported on this system", false};
}

void allow_firewall_access(int, const std::function<void(const std::string&)>&) {}

}  // namespace quillbay
