// The share service's pure parts: address rules, the firewall command and the
// stop notices.
#include <gtest/gtest.h>

#include <thread>

#include "share/firewall.h"
#include "share/local_addresses.h"
#include "share/stop_notices.h"

namespace quillbay {
namespace {

using Names = std::optional<std::vector<std::string>>;
using Addresses = std::vector<std::string>;

TEST(CollectLocalIps, FallbacksInOrder) {
    struct Case {
        const char* label;
        Names interfaces;
        Addresses resolved;
        std::optional<std::string> outbound;
        Addresses expected;
    };
    const Case cases[] = {
        {"resolver order, duplicates and loopback dropped", Names{{"lo", "eth0"}},
         {"192.168.1.20", "127.0.1.1", "10.0.0.5", "192.168.1.20"}, "172.16.0.9", {"192.168.1.20", "10.0.0.5"}},
        {"only loopback resolved: the UDP socket's address", Names{{"lo", "wlan0"}}, {"127.0.1.1"}, "192.168.1.20",
         {"192.168.1.20"}},
        {"only the loopback interface: no resolution, UDP socket", Names{{"lo"}}, {"192.168.1.20"}, "10.0.0.7",
         {"10.0.0.7"}},
        {"no network at all", Names{{"lo"}}, {}, std::nullopt, {"127.0.0.1"}},
        {"interface list unreadable: no UDP attempt", std::nullopt, {"192.168.1.20"}, "10.0.0.7", {"127.0.0.1"}},
    };
    for (const auto& c : cases) {
        bool outbound_asked = false;
        // The three callables are taken in order as interface names, resolved addresses and the
        // outbound address; only the third records that it ran.
        AddressSources sources{[&] { return c.interfaces; }, [&] { return c.resolved; },
                               [&] {
                                   outbound_asked = true;
                                   return c.outbound;
                               }};
        EXPECT_EQ(collect_local_ips(sources), c.expected) << c.label;
        // Only when the interface list could not be read must the outbound source stay unasked.
        if (!c.interfaces) {
            EXPECT_FALSE(outbound_asked) << c.label;
        }
    }
}

// Each netsh word is its own argument, with the port appearing both in the rule name and in
// localport.
TEST(Firewall, TwelveSeparateArguments) {
    EXPECT_EQ(firewall_arguments(5995),
              (std::vector<std::string>{"advfirewall", "firewall", "add", "rule", "name=Quillbay_5995", "dir=in",
                                        "action=allow", "protocol=TCP", "localport=5995", "remoteip=localsubnet",
                                        "profile=private", "enable=yes"}));
}

TEST(Firewall, Reports) {
    // A run that started and ended with status 0 gives the success line carrying the port.
    EXPECT_EQ(firewall_report(8080, {true, 0, ""}), "已添加防火墙规则，允许端口 8080 入站");
    // A nonzero status gives the failure prefix; rfind at position 0 checks only that prefix, not
    // the rest of the line.
    EXPECT_EQ(firewall_report(8080, {true, 1, ""}).rfind("添加防火墙规则失败: ", 0), 0u);
    // When the program did not start, the failure text follows the prefix unchanged.
    EXPECT_EQ(firewall_report(8080, {false, -1, "not found"}), "添加防火墙规则失败: not found");
}

TEST(StopNotices, EachStopWaitsForItsOwnNotice) {
    using namespace std::chrono_literals;
    StopNotices notices;
    // Each expect hands out its own token, and wait succeeds only for a notice posted to that
    // token.
    const auto first = notices.expect();
    const auto second = notices.expect();
    notices.post(second);
    // The wait times out after 20 ms even though a notice for the other token is already there.
    EXPECT_FALSE(notices.wait(first, 20ms)) << "another stop's notice must not end this wait";
    // A zero timeout still succeeds because the notice was posted before the wait began.
    EXPECT_TRUE(notices.wait(second, 0ms));

    // A notice posted after its watcher gave up is dropped, not kept for the
    // next stop.
    const auto late = notices.expect();
    // Once this wait has timed out, the later post for the same token is dropped, so the next
    // stop's 20 ms wait still fails.
    EXPECT_FALSE(notices.wait(late, 1ms));
    notices.post(late);
    const auto next = notices.expect();
    EXPECT_FALSE(notices.wait(next, 20ms));

    const auto threaded = notices.expect();
    std::thread poster([&] { notices.post(threaded); });
    // Five seconds is only an upper bound; the wait ends as soon as the other thread posts.
    EXPECT_TRUE(notices.wait(threaded, 5s));
    // The poster captures notices by reference, so it is joined before notices leaves scope.
    poster.join();
}

}  // namespace
}  // namespace quillbay
