/*
 * Implements the registry interface with the Win32 API, always relative to HKEY_CLASSES_ROOT.
 * UTF-8 paths and values are widened to UTF-16 for each call. Every status other than success goes
 * through fail, which throws a RegistryError whose kind separates missing keys and denied access
 * from everything else. Opened keys come back wrapped in Win32Key, which closes its handle when
 * destroyed.
 */
#include <windows.h>

#include <string>

#include "desktop/registry_access.h"

namespace quillbay {
namespace {

// Converts in two passes: the first call, with no buffer, returns the UTF-16 length; the second
// fills a string of exactly that size. An empty input returns an empty string without calling the
// API.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// The same two-pass conversion in the other direction; here it is used only for error texts.
std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

// The system's own wording of an error code, without the trailing line break.
std::string describe(LSTATUS code) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer
    // through the buffer argument, hence the cast of &buffer; that memory is released with
    // LocalFree below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // When the system has no text for the code, the message is its number, e.g. an unknown code
    // 1234 gives "error 1234".
    std::wstring text = length != 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return narrow(text);
}

// Both not-found codes map to missing_key, so an absent key and an absent parent path look alike
// to callers; any code not listed becomes other.
[[noreturn]] void fail(LSTATUS code) {
    RegistryFailure kind = RegistryFailure::other;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) kind = RegistryFailure::missing_key;
    if (code == ERROR_ACCESS_DENIED) kind = RegistryFailure::access_denied;
    throw RegistryError(kind, describe(code));
}

// Owns one open handle; copying is deleted so the destructor closes each handle exactly once.
class Win32Key : public RegistryKey {
public:
    explicit Win32Key(HKEY key) : key_(key) {}
    Win32Key(const Win32Key&) = delete;
    Win32Key& operator=(const Win32Key&) = delete;
    ~Win32Key() override { RegCloseKey(key_); }

    void set_string(const std::string& name, const std::string& value) override {
        const std::wstring wide_name = widen(name);
        const std::wstring data = widen(value);
        // REG_SZ data includes its terminating null character.
        const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        // A null name writes the key's default value, which is what an empty name means in the
        // interface; for "abc" the byte count is (3 + 1) * 2 = 8.
        const LSTATUS status = RegSetValueExW(key_, name.empty() ? nullptr : wide_name.c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(data.c_str()), bytes);
        if (status != ERROR_SUCCESS) fail(status);
    }

private:
    HKEY key_;
};

class Win32Registry : public RegistryAccess {
public:
    std::unique_ptr<RegistryKey> create_key(const std::string& path) override {
        HKEY key = nullptr;
        // Opened with KEY_WRITE only, for set_string; an existing key is opened as it is, not
        // replaced.
        const LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, widen(path).c_str(), 0, nullptr,
                                               REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS) fail(status);
        return std::make_unique<Win32Key>(key);
    }

    std::unique_ptr<RegistryKey> open_key_for_read(const std::string& path) override {
        HKEY key = nullptr;
        // A path that does not exist fails here with missing_key.
        const LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, widen(path).c_str(), 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS) fail(status);
        return std::make_unique<Win32Key>(key);
    }

    void delete_key(const std::string& path) override {
        // RegDeleteKeyW removes one key at a time, so a tree has to be deleted from its deepest
        // key upward.
        const LSTATUS status = RegDeleteKeyW(HKEY_CLASSES_ROOT, widen(path).c_str());
        if (status != ERROR_SUCCESS) fail(status);
    }
};

}  // namespace

std::shared_ptr<RegistryAccess> make_system_registry() { return std::make_shared<Win32Registry>(); }

}  // namespace quillbay
