// The computer's addresses from the IP helper API and Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

#include "local_addresses.h"
#include "web/socket.h"

namespace quillbay {
namespace {

std::string dotted(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

// GetAdaptersAddresses writes the size it needs into size when it returns ERROR_BUFFER_OVERFLOW,
// so each retry resizes the buffer to that size. An overflow still reported after four attempts
// counts as an unreadable list. ERROR_NO_DATA is a readable but empty list, which the rules treat
// as having no network.
std::optional<std::vector<std::string>> adapter_names() {
    constexpr ULONG FLAGS = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET, FLAGS, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result == ERROR_NO_DATA) return std::vector<std::string>{};
    if (result != NO_ERROR) return std::nullopt;
    std::vector<std::string> names;
    // The adapter records are linked through Next inside the buffer itself, so the buffer must
    // outlive this walk.
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
        // The address rules look for an interface other than the loopback,
        // which other systems call "lo"; Windows names it by a GUID.
        names.emplace_back(adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK ? "lo" : adapter->AdapterName);
    }
    return names;
}

}  // namespace

AddressSources system_address_sources() {
    AddressSources sources;
    sources.interface_names = adapter_names;
    sources.resolve_own_name = [] {
        ensure_network_runtime();
        std::vector<std::string> ips;
        char host[256] = {};
        // Passing one byte less than the zeroed buffer keeps the host name terminated even if it
        // is truncated.
        if (::gethostname(host, sizeof host - 1) != 0) return ips;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* results = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &results) != 0) return ips;
        // The AF_INET hint makes every ai_addr a sockaddr_in, and SOCK_STREAM avoids one duplicate
        // entry per socket type.
        for (addrinfo* entry = results; entry; entry = entry->ai_next)
            ips.push_back(dotted(*reinterpret_cast<const sockaddr_in*>(entry->ai_addr)));
        ::freeaddrinfo(results);
        return ips;
    };
    sources.outbound_address = []() -> std::optional<std::string> {
        ensure_network_runtime();
        // Connecting a UDP socket only picks the route; no packet is sent.
        // The address is from the range reserved for documentation.
        Socket probe(static_cast<std::intptr_t>(
            ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
        // WSA_FLAG_NO_HANDLE_INHERIT keeps this probe socket from being inherited by any process
        // started while it is open.
        if (!probe.valid()) return std::nullopt;
        // Socket keeps its handle as an integer, so it is cast back to SOCKET for the Winsock
        // calls.
        const auto handle = static_cast<SOCKET>(probe.handle());
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = ::htons(80);
        ::inet_pton(AF_INET, "192.0.2.1", &remote.sin_addr);
        if (::connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) return std::nullopt;
        sockaddr_in local{};
        // Winsock's getsockname takes the length as an int rather than a socklen_t.
        int length = sizeof local;
        if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
        return dotted(local);
    };
    return sources;
}

}  // namespace quillbay
