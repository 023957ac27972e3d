// The firewall command on Windows: every argument arrives intact as its own
// word (a stand-in program records what it received), the child gets none of
// the caller's handles, netsh comes from the system's folder only, a failing
// or missing program is reported, and the start goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "share/file_sharer.h"
#include "share/firewall.h"
#include "temp_folder.h"
#include "web/path_text.h"
#include "web/socket.h"

namespace quillbay::testing {
namespace {

class FirewallCommand : public ::testing::Test {
protected:
    FirewallCommand() {
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_TO", record_path().c_str());
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_EXIT", nullptr);
    }
    ~FirewallCommand() override {
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_TO", nullptr);
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_EXIT", nullptr);
    }
    std::filesystem::path record_path() const { return temp_.path() / "words.txt"; }
    std::vector<std::string> recorded() const {
        std::ifstream in(record_path(), std::ios::binary);
        std::vector<std::string> words;
        for (std::string line; std::getline(in, line);) words.push_back(line);
        return words;
    }
    static std::string recorder() { return path_to_utf8(std::filesystem::absolute(QUILLBAY_RECORDER)); }

    TempFolder temp_;
};

TEST_F(FirewallCommand, TwelveWordsArriveInOrder) {
    const auto outcome = run_program(recorder(), firewall_arguments(5993));
    ASSERT_TRUE(outcome.started) << outcome.failure;
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"advfirewall", "firewall", "add", "rule", "name=Quillbay_5993",
                                                    "dir=in", "action=allow", "protocol=TCP", "localport=5993",
                                                    "remoteip=localsubnet", "profile=private", "enable=yes"}));
    EXPECT_EQ(firewall_report(5993, outcome), "已添加防火墙规则，允许端口 5993 入站");
}

TEST_F(FirewallCommand, WordsThatNeedQuotingArriveIntact) {
    const std::vector<std::string> words = {
        "with space", "quote\"inside", "trailing\\", "back\\\\\"slash", "中文 参数", "tab\there", "",
    };
    const auto outcome = run_program(recorder(), words);
    ASSERT_TRUE(outcome.started) << outcome.failure;
    EXPECT_EQ(recorded(), words);
}

TEST_F(FirewallCommand, FailingAndMissingProgramsAreReported) {
    SetEnvironmentVariableW(L"QUILLBAY_RECORD_EXIT", L"3");
    const auto failed = run_program(recorder(), firewall_arguments(80));
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_EQ(firewall_report(80, failed), "添加防火墙规则失败: netsh exited with status 3");

    const auto missing = run_program("quillbay-no-such-program", firewall_arguments(80));
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.failure.empty());
    EXPECT_EQ(firewall_report(80, missing), "添加防火墙规则失败: " + missing.failure);
}

// The program's own inheritable handles (its standard output when that is a
// pipe, say) stay with it: a child holding the writing end of such a pipe
// keeps its reader waiting for the end of the output as long as it runs.
TEST_F(FirewallCommand, ChildGetsNoneOfTheCallersHandles) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    const auto number = std::to_wstring(reinterpret_cast<std::uintptr_t>(write_end));
    SetEnvironmentVariableW(L"QUILLBAY_RECORD_PROBE", number.c_str());
    const auto outcome = run_program(recorder(), {"word"});
    SetEnvironmentVariableW(L"QUILLBAY_RECORD_PROBE", nullptr);
    CloseHandle(write_end);
    DWORD waiting = 0;
    const BOOL peeked = PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr);
    CloseHandle(read_end);

    ASSERT_TRUE(outcome.started) << outcome.failure;
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(recorded(), std::vector<std::string>{"word"});
    // With every writer gone and nothing written, the pipe reads as broken.
    EXPECT_FALSE(peeked && waiting > 0) << waiting << " bytes came from the child";
}

// Started by bare name, "netsh" would be looked for in the current folder
// before the system's; that folder may well be a shared one, where anyone on
// the network can upload a netsh.exe.
TEST_F(FirewallCommand, RealCommandIsNotTakenFromTheCurrentFolder) {
    const auto planted = temp_.make_folder("planted");
    std::filesystem::copy_file(std::filesystem::absolute(QUILLBAY_RECORDER), planted / "netsh.exe");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(planted);
    std::vector<std::string> lines;
    allow_firewall_access(5993, [&](const std::string& line) { lines.push_back(line); });
    std::filesystem::current_path(previous);

    EXPECT_FALSE(std::filesystem::exists(record_path())) << "the netsh.exe in the current folder ran";
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(FirewallCommand, StartGoesOnWhenTheCommandIsMissing) {
    std::vector<std::string> lines;
    FileSharerOptions options;
    options.default_share_path = temp_.text();
    options.output = [&](const std::string& line) { lines.push_back(line); };
    options.allow_firewall_access = [&](int port) {
        options.output(firewall_report(port, run_program("quillbay-no-such-program", firewall_arguments(port))));
    };
    FileSharer sharer(options);
    const int port = [] {
        Socket probe = listen_tcp("127.0.0.1", 0, 1);
        return static_cast<int>(local_port(probe));
    }();
    const auto outcome = sharer.start(temp_.text(), port);
    ASSERT_TRUE(outcome.success) << outcome.failure_reason;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("添加防火墙规则失败: ", 0), 0u) << lines[0];
    EXPECT_TRUE(sharer.is_running());
    sharer.stop();
}

}  // namespace
}  // namespace quillbay::testing
