// The firewall command on Windows: every argument arrives intact as its own
// word (a stand-in program records what it received), the child gets none of
// the caller's handles, netsh comes from the system's folder only, a failing
// or missing program is reported, one that does not finish is ended at the
// time limit and reported, and the start goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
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

// Whether any of our handles still refers to that process or thread. Handle
// values are multiples of four and, in a program this size, small; asking
// every one of them beats a count of handles, which is not kept everywhere.
bool holds_handle_to(DWORD process_id, DWORD thread_id) {
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (GetProcessId(handle) == process_id || GetThreadId(handle) == thread_id) return true;
    }
    return false;
}

class FirewallCommand : public ::testing::Test {
protected:
    FirewallCommand() {
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_TO", record_path().c_str());
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_EXIT", nullptr);
    }
    ~FirewallCommand() override {
        for (const wchar_t* name : {L"QUILLBAY_RECORD_TO", L"QUILLBAY_RECORD_EXIT", L"QUILLBAY_RECORD_SLEEP",
                                    L"QUILLBAY_RECORD_IDS"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
    }
    // The stand-in waits `milliseconds` ("forever": never ends by itself)
    // before it ends, leaving its process and thread ids behind.
    void make_recorder_sleep(const wchar_t* milliseconds) {
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_SLEEP", milliseconds);
        SetEnvironmentVariableW(L"QUILLBAY_RECORD_IDS", ids_path().c_str());
    }
    std::filesystem::path ids_path() const { return temp_.path() / "ids.txt"; }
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

// netsh normally ends in well under a second; one that hangs must not hold
// the share's start up for good. The limits here are small stand-ins for the
// real one: what finishes in time is reported as before; what is still
// running at the limit is ended, the call returns soon after, and neither the
// child nor any handle of ours to it is left.
TEST_F(FirewallCommand, CommandThatDoesNotFinishIsEndedAtTheLimit) {
    using std::chrono::milliseconds;
    const struct {
        std::string name;
        const wchar_t* sleep;
        milliseconds limit;
        bool timed_out;
        std::string report;
    } cases[] = {
        {"finishes in time", L"100", milliseconds(8000), false, "已添加防火墙规则，允许端口 5993 入站"},
        {"never finishes", L"forever", milliseconds(1500), true, "添加防火墙规则失败: netsh 已被终止（超时）"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::filesystem::remove(ids_path());
        make_recorder_sleep(each.sleep);
        const auto began = std::chrono::steady_clock::now();
        const auto outcome = run_program(recorder(), firewall_arguments(5993), each.limit);
        const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);

        ASSERT_TRUE(outcome.started) << outcome.failure;
        EXPECT_EQ(outcome.timed_out, each.timed_out);
        EXPECT_EQ(firewall_report(5993, outcome), each.report);
        EXPECT_LT(took, each.limit + milliseconds(3000)) << took.count() << " ms";
        if (each.timed_out) {
            EXPECT_GE(took, each.limit) << took.count() << " ms";
        }

        DWORD process_id = 0;
        DWORD thread_id = 0;
        std::ifstream ids(ids_path());
        ASSERT_TRUE(ids >> process_id >> thread_id) << "the stand-in did not get as far as its wait";
        EXPECT_FALSE(holds_handle_to(process_id, thread_id)) << "a handle to the stand-in is still open";
        if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process_id)) {
            const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
            EXPECT_FALSE(running) << "the stand-in is still running";
            // Left running, it would keep this test program's output open
            // under wine, and the run would never end.
            if (running) TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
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

// Neither a missing netsh nor one that never finishes stops the share.
TEST_F(FirewallCommand, StartGoesOnWhenTheCommandFails) {
    make_recorder_sleep(L"forever");
    const struct {
        std::string name;
        std::string program;
    } cases[] = {
        {"missing", "quillbay-no-such-program"},
        {"never finishes", recorder()},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<std::string> lines;
        FileSharerOptions options;
        options.default_share_path = temp_.text();
        options.output = [&](const std::string& line) { lines.push_back(line); };
        options.allow_firewall_access = [&](int port) {
            const auto outcome = run_program(each.program, firewall_arguments(port), std::chrono::milliseconds(1000));
            options.output(firewall_report(port, outcome));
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
}

}  // namespace
}  // namespace quillbay::testing
