// Keeping other web sites out: the Host check and the cross-site check.
#include <gtest/gtest.h>

#include "web/request_guard.h"

namespace quillbay {
namespace {

// Allowed hosts are IP literals, "localhost" and the machine's own name (here "deskpc"), with or
// without ".local", in any letter case and with any port; an empty Host also passes. A name that
// only begins with an allowed one ("localhost.evil.example", "deskpc2"), an IPv4 part above 255,
// or an address of three parts is refused.
TEST(HostIsAllowed, AddressesLocalhostAndOwnName) {
    const std::pair<std::string, bool> cases[] = {
        {"192.168.1.20:5995", true},
        {"127.0.0.1", true},
        {"[::1]:5995", true},
        {"localhost:5995", true},
        {"LOCALHOST", true},
        {"deskpc:5995", true},
        {"DeskPC.local:5995", true},
        {"", true},
        {"evil.example", false},
        {"localhost.evil.example", false},
        {"deskpc2:5995", false},
        {"999.1.1.1", false},
        {"1.2.3", false},
    };
    // The host is streamed into the failure message so that a failing row names itself.
    for (const auto& [host, allowed] : cases) EXPECT_EQ(host_is_allowed(host, "deskpc"), allowed) << host;
}

// Method and target are fixed, so within one case only the headers and the path handed to refusal
// vary.
RequestHead head_with(std::vector<std::pair<std::string, std::string>> headers) {
    RequestHead head;
    head.method = "POST";
    head.target = "/delete?file=a";
    head.version = "HTTP/1.1";
    head.headers = std::move(headers);
    return head;
}

TEST(Refusal, ChangingRequestsFromOtherSitesAreRefused) {
    struct Case {
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> refused;
    };
    const std::optional<std::string> cross = "Cross-site request refused";
    const Case cases[] = {
        {"/delete", {{"Host", "192.168.1.20:5995"}}, std::nullopt},
        {"/delete", {{"Host", "192.168.1.20:5995"}, {"Origin", "http://192.168.1.20:5995"}}, std::nullopt},
        {"/rename", {{"Host", "192.168.1.20:5995"}, {"Sec-Fetch-Site", "same-origin"}}, std::nullopt},
        {"/delete", {{"Host", "192.168.1.20:5995"}, {"Origin", "http://evil.example"}}, cross},
        {"/upload", {{"Host", "192.168.1.20:5995"}, {"Origin", "null"}}, cross},
        {"/rename", {{"Host", "192.168.1.20:5995"}, {"Sec-Fetch-Site", "cross-site"}}, cross},
        {"/upload", {{"Origin", "http://192.168.1.20:5995"}}, cross},
        // Reading is not refused for a foreign origin: the page can be linked.
        {"/download", {{"Host", "192.168.1.20:5995"}, {"Sec-Fetch-Site", "cross-site"}}, std::nullopt},
        {"/", {{"Host", "evil.example"}}, "Host not allowed"},
    };
    // The path is passed apart from the head, whose target is always "/delete?file=a"; the
    // expected result therefore depends on the path argument, with nullopt meaning the request
    // goes through. A matching Origin or a same-origin Sec-Fetch-Site lets a change through. A
    // foreign or "null" Origin, a cross-site fetch, or an Origin with no Host to match is refused.
    // A bad Host is refused even for "/".
    for (const auto& c : cases) EXPECT_EQ(refusal(head_with(c.headers), c.path, "deskpc"), c.refused) << c.path;
}

}  // namespace
}  // namespace quillbay
