#pragma once
// Finding the computer's IPv4 addresses for the access addresses the user
// reads off the window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbay {

struct AddressSources {
    // Names of the network interfaces; nothing when the list cannot be read.
    std::function<std::optional<std::vector<std::string>>()> interface_names;
    // The host name's IPv4 addresses in the resolver's order; empty on failure.
    std::function<std::vector<std::string>()> resolve_own_name;
    // The local address of a UDP socket connected towards the internet
    // (which sends nothing); nothing on failure.
    std::function<std::optional<std::string>()> outbound_address;
};

// The address rules over the given sources; never empty.
std::vector<std::string> collect_local_ips(const AddressSources& sources);

AddressSources system_address_sources();

}  // namespace quillbay
