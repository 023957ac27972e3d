// Stands in for netsh in the firewall tests: writes each argument word it
// received, as UTF-8, one to a line, to the file named by
// QUILLBAY_RECORD_TO, prints a line (which the caller must swallow) and ends
// with the status in QUILLBAY_RECORD_EXIT. When QUILLBAY_RECORD_PROBE holds a
// handle's number, it writes a few bytes to that handle: they arrive only if
// the handle was passed down to it. When QUILLBAY_RECORD_SLEEP is set, it
// then waits that many milliseconds ("forever": never ends on its own) before
// ending, having first written its process and thread ids to the file named
// by QUILLBAY_RECORD_IDS, so that the caller can tell whether it is gone.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const wchar_t* target = _wgetenv(L"QUILLBAY_RECORD_TO");
    if (!target) return 100;
    std::FILE* out = _wfopen(target, L"wb");
    if (!out) return 101;
    for (int i = 1; i < argc; ++i) {
        const int wide_length = static_cast<int>(wcslen(argv[i]));
        const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], wide_length, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], wide_length, text.data(), length, nullptr, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
    }
    std::fclose(out);
    std::puts("Ok.");
    if (const wchar_t* probe = _wgetenv(L"QUILLBAY_RECORD_PROBE")) {
        const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(_wcstoui64(probe, nullptr, 10)));
        DWORD written = 0;
        WriteFile(handle, "inherited", 9, &written, nullptr);
    }
    if (const wchar_t* sleep = _wgetenv(L"QUILLBAY_RECORD_SLEEP")) {
        if (const wchar_t* ids_path = _wgetenv(L"QUILLBAY_RECORD_IDS")) {
            if (std::FILE* ids = _wfopen(ids_path, L"wb")) {
                std::fprintf(ids, "%lu %lu\n", GetCurrentProcessId(), GetCurrentThreadId());
                std::fclose(ids);
            }
        }
        Sleep(wcscmp(sleep, L"forever") == 0 ? INFINITE : static_cast<DWORD>(_wtoi(sleep)));
    }
    const wchar_t* status = _wgetenv(L"QUILLBAY_RECORD_EXIT");
    return status ? _wtoi(status) : 0;
}
