/*
 * Supplies the three address sources on POSIX systems: interface names from getifaddrs, the host
 * name resolved to IPv4 through getaddrinfo, and the local end of a UDP probe socket. The first
 * two free the C library's lists before returning. Every source reports failure as nothing or as
 * an empty list, which is how the address rules expect it.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "local_addresses.h"
#include "web/socket.h"

namespace quillbay {
namespace {

std::string dotted(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

AddressSources system_address_sources() {
    AddressSources sources;
    sources.interface_names = []() -> std::optional<std::vector<std::string>> {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return std::nullopt;
        std::vector<std::string> names;
        // getifaddrs yields one entry per address, so a name can repeat; the rules only ask
        // whether any name differs from "lo".
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) names.emplace_back(entry->ifa_name);
        ::freeifaddrs(list);
        return names;
    };
    sources.resolve_own_name = [] {
        std::vector<std::string> ips;
        char host[256] = {};
        // Passing one byte less than the zeroed buffer keeps the name terminated even when
        // gethostname truncates it.
        if (::gethostname(host, sizeof host - 1) != 0) return ips;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* results = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &results) != 0) return ips;
        for (addrinfo* entry = results; entry; entry = entry->ai_next)
            ips.push_back(dotted(*reinterpret_cast<const sockaddr_in*>(entry->ai_addr)));
        ::freeaddrinfo(results);
        return ips;
    };
    sources.outbound_address = []() -> std::optional<std::string> {
        // Connecting a UDP socket only picks the route; no packet is sent.
        // The address is from the range reserved for documentation.
        Socket probe(::socket(AF_INET, SOCK_DGRAM, 0));
        if (!probe.valid()) return std::nullopt;
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(80);
        ::inet_pton(AF_INET, "192.0.2.1", &remote.sin_addr);
        // On a UDP socket, connect fails when no route exists, and that ends this source with
        // nothing.
        if (::connect(static_cast<int>(probe.handle()), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
            return std::nullopt;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(static_cast<int>(probe.handle()), reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return std::nullopt;
        // getsockname then gives the source address the kernel picked for that route.
        return dotted(local);
    };
    return sources;
}

}  // namespace quillbay
