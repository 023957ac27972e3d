// Start-up on Windows: the home folder comes from the user's profile, and the
// program's argument words arrive as Unicode text from the wide command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "share/default_paths.h"
#include "temp_folder.h"
#include "web/path_text.h"
#include "web/socket.h"

namespace quillbay::testing {
namespace {

TEST(WindowsStart, DefaultSharePathIsInTheUserProfile) {
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(default_share_path(), path_to_utf8(std::filesystem::path(profile) / "Downloads"));
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }

private:
    HANDLE handle_;
};

// Starts the real program with a command line and gathers its standard
// output until `last` has been printed (or 60 s have passed), then ends it:
// in the console mode it would share until interrupted.
//
// It runs in a job of its own, ended as a whole: the program starts netsh as
// it starts sharing, and ending only the program can catch it between
// creating that child and letting it run, which leaves the child suspended
// for good. A child left behind outlives this test program and keeps its
// output (under wine, the standard error of every process) open, so that
// whoever waits for the end of that output waits forever.
std::vector<std::string> first_lines(const std::wstring& arguments, const std::string& last) {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get()) return {"(no job)"};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end;
    Handle write_end;
    if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) return {"(no pipe)"};
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);

    // The writing end of the pipe is the only handle the program gets.
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_memory(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) return {"(no attribute list)"};
    HANDLE passed = write_end.get();
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &passed, sizeof passed, nullptr,
                              nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = write_end.get();
    startup.StartupInfo.hStdError = write_end.get();
    startup.lpAttributeList = attributes;
    const std::wstring program = std::filesystem::absolute(QUILLBAY_BINARY).wstring();
    std::wstring command = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that every process it starts is too.
    const BOOL started =
        CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                       &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (!started) return {"(not started)"};
    Handle process_handle(process.hProcess);
    Handle thread_handle(process.hThread);
    { Handle closed_here(write_end.get()); *write_end.out() = nullptr; }
    if (!AssignProcessToJobObject(job.get(), process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        return {"(not in the job)"};
    }
    ResumeThread(process.hThread);

    std::string output;
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            Sleep(20);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(read_end.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        output.append(buffer, got);
        std::size_t end;
        while ((end = output.find('\n')) != std::string::npos) {
            std::string line = output.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            output.erase(0, end + 1);
            lines.push_back(line);
        }
        if (std::find(lines.begin(), lines.end(), last) != lines.end()) break;
    }
    TerminateJobObject(job.get(), 0);
    WaitForSingleObject(process.hProcess, 10000);
    // The rest of the job goes down as well before the next start.
    for (int tries = 0; tries < 500; ++tries) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting,
                                       sizeof accounting, nullptr) ||
            accounting.ActiveProcesses == 0)
            break;
        Sleep(20);
    }
    return lines;
}

TEST(WindowsStart, ArgumentWordsArriveAsUnicodeText) {
    TempFolder temp;
    const auto folder = temp.make_folder("共享 文件夹");
    const std::string text = path_to_utf8(folder);
    const int port = [] {
        Socket probe = listen_tcp("127.0.0.1", 0, 1);
        return static_cast<int>(local_port(probe));
    }();
    const std::string port_text = std::to_string(port);
    const std::vector<std::string> expected = {"解析到路径参数：" + text, "解析到共享路径: " + text,
                                               "解析到端口: " + port_text};
    const std::wstring wide_path = folder.wstring();
    const std::wstring wide_port = std::to_wstring(port);
    struct Case {
        const char* label;
        std::wstring arguments;
    };
    const Case cases[] = {
        {"unquoted: the path's words are joined again", L"-p " + wide_port + L" " + wide_path},
        {"quoted: one word, the option after it", L"\"" + wide_path + L"\" --PORT " + wide_port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto lines = first_lines(c.arguments, expected.back());
        ASSERT_GE(lines.size(), expected.size()) << ::testing::PrintToString(lines);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected);
    }
}

}  // namespace
}  // namespace quillbay::testing
