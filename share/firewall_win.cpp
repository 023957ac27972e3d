#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "firewall.h"

namespace quillbay {
namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// Quotes one argument so that the C runtime of the child splits it back into
// exactly this word.
std::wstring quote_argument(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted += c;
            backslashes = 0;
        } else {
            quoted.append(backslashes, L'\\');
            quoted += c;
            backslashes = 0;
        }
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::string last_error_text() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = buffer ? buffer : L"";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return narrow(text);
}

// A program of the system by its full path. By bare name, Windows would look
// in our own folder and in the current folder first, and the current folder
// may be the shared one, open to uploads from the whole network.
std::string system_program(const std::wstring& name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return narrow(name);
    return narrow(std::wstring(folder, length) + L"\\" + name);
}

// The wait in whole milliseconds, below INFINITE so that it always ends.
DWORD wait_milliseconds(std::chrono::milliseconds limit) {
    if (limit.count() <= 0) return 0;
    if (limit.count() >= static_cast<long long>(INFINITE)) return INFINITE - 1;
    return static_cast<DWORD>(limit.count());
}

}  // namespace

ProcessOutcome run_program(const std::string& program, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds limit) {
    std::wstring command_line = quote_argument(widen(program));
    for (const auto& argument : arguments) command_line += L" " + quote_argument(widen(argument));

    // The child's output goes to the null device: captured nowhere, shown
    // nowhere. That handle is the only one it gets: any other inheritable
    // handle of ours (our own output when it is a pipe, say) would otherwise
    // go along and stay open for as long as the child runs.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null_device = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    const bool have_null_device = null_device != INVALID_HANDLE_VALUE;
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_memory(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    bool have_list = false;
    if (have_null_device && InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
        have_list = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &null_device,
                                              sizeof null_device, nullptr, nullptr);
        if (!have_list) DeleteProcThreadAttributeList(attributes);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    if (have_list) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdOutput = null_device;
        startup.StartupInfo.hStdError = null_device;
        startup.StartupInfo.hStdInput = nullptr;
        startup.lpAttributeList = attributes;
    }
    // Without the list nothing is inherited at all, and the child writes to
    // a console of its own that is never shown.
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, have_list ? TRUE : FALSE,
                                        CREATE_NO_WINDOW | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                                        nullptr, &startup.StartupInfo, &process);
    ProcessOutcome outcome;
    if (!started) {
        outcome.failure = last_error_text();
    } else {
        outcome.started = true;
        if (WaitForSingleObject(process.hProcess, wait_milliseconds(limit)) == WAIT_OBJECT_0) {
            DWORD code = 1;
            GetExitCodeProcess(process.hProcess, &code);
            outcome.exit_code = static_cast<int>(code);
        } else {
            // Stuck: ended here rather than left running behind the share.
            // Termination completes asynchronously; the short wait lets it
            // complete before we go on, without letting a process that is
            // slow to die hold the start up a second time.
            constexpr DWORD termination_wait_milliseconds = 2000;
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, termination_wait_milliseconds);
            outcome.timed_out = true;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (have_list) DeleteProcThreadAttributeList(attributes);
    if (have_null_device) CloseHandle(null_device);
    return outcome;
}

void allow_firewall_access(int port, const std::function<void(const std::string&)>& out) {
    out(firewall_report(port, run_program(system_program(L"netsh.exe"), firewall_arguments(port))));
}

}  // namespace quillbay
