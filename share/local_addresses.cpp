#include "local_addresses.h"

#include <algorithm>

#include "file_sharer.h"

namespace quillbay {

std::vector<std::string> collect_local_ips(const AddressSources& sources) {
    const auto interfaces = sources.interface_names();
    // An unreadable interface list ends the search at loopback at once, without asking the other
    // two sources.
    if (!interfaces) return {"127.0.0.1"};
    std::vector<std::string> ips;
    const bool has_network = std::any_of(interfaces->begin(), interfaces->end(),
                                         [](const std::string& name) { return name != "lo"; });
    if (has_network) {
        for (const auto& ip : sources.resolve_own_name()) {
            if (ip.rfind("127.", 0) == 0) continue;
            if (std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(ip);
        }
    }
    if (ips.empty()) {
        const auto outbound = sources.outbound_address();
        if (!outbound) return {"127.0.0.1"};
        ips.push_back(*outbound);
    }
    return ips;
}

std::vector<std::string> get_all_local_ips() { return collect_local_ips(system_address_sources()); }

}  // namespace quillbay
