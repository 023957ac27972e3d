// The folder context-menu entries against the system's registry (wine's
// here), under a key name of this test's own so that nothing real is touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop/context_menu_entries.h"
#include "desktop/registry_access.h"
#include "web/path_text.h"

namespace quillbay {
namespace {

// Converts through the project's path conversion so that Chinese key names and values reach the
// wide Win32 calls as UTF-16.
std::wstring wide(const std::string& utf8) { return path_from_utf8(utf8).wstring(); }

// A value's type and text, read back with the plain Win32 API.
struct StoredValue {
    DWORD type = 0;
    std::string text;
    // Defaulted equality lets one EXPECT_EQ check both the type and the text.
    bool operator==(const StoredValue&) const = default;
};

// Returns nullopt when the key cannot be opened or the value cannot be read. An empty name passes
// nullptr, which reads the key's default value. The buffer holds 1024 wide characters, which is
// 2048 bytes as `size` counts them; a longer value does not return success and so also gives
// nullopt.
std::optional<StoredValue> read_value(const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, wide(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    const LSTATUS status =
        RegQueryValueExW(handle, name.empty() ? nullptr : wide(name).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer), &size);
    // The handle is closed before the status is checked, so neither outcome leaves it open.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // `size` is in bytes: 12 bytes make 6 wide characters. Stored REG_SZ data usually includes its
    // terminating null, and the loop strips it.
    std::wstring text(buffer, size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return StoredValue{type, path_to_utf8(std::filesystem::path(text))};
}

bool key_exists(const std::string& key) {
    HKEY handle = nullptr;
    // Existence here means only that the key opens for reading.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, wide(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

class RegistryEntries : public ::testing::Test {
protected:
    // Cleaning up both before and after each test keeps keys left by an interrupted run from
    // deciding the result.
    RegistryEntries() { remove_all(); }
    ~RegistryEntries() override { remove_all(); }
    void remove_all() {
        for (const auto& key : {entries_.folder_key(), entries_.background_key()}) {
            // RegDeleteKeyW refuses a key that has subkeys, so "command" goes first. Results are
            // ignored because either key may be absent.
            RegDeleteKeyW(HKEY_CLASSES_ROOT, wide(key + "\\command").c_str());
            RegDeleteKeyW(HKEY_CLASSES_ROOT, wide(key).c_str());
        }
    }

    // The process id keeps concurrent runs under different key names.
    const std::string name_ = "QuillbayTest" + std::to_string(GetCurrentProcessId());
    std::shared_ptr<RegistryAccess> registry_ = make_system_registry();
    // Declared after registry_ and name_, so both are initialized before entries_ uses them.
    ContextMenuEntries entries_{registry_, name_};
    // A space and Chinese text in the path exercise the quoting and the wide-character writes.
    const std::string exe_ = "C:\\Program Files\\Quillbay 共享\\quillbay.exe";
};

TEST_F(RegistryEntries, AddWritesBothEntriesAsStrings) {
    EXPECT_FALSE(entries_.exists());
    entries_.add(exe_);
    EXPECT_TRUE(entries_.exists());
    for (const auto& key : {entries_.folder_key(), entries_.background_key()}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(read_value(key, ""), (StoredValue{REG_SZ, "使用Quillbay分享此文件夹"}));
        EXPECT_EQ(read_value(key, "Icon"), (StoredValue{REG_SZ, exe_ + ",0"}));
        // The executable is quoted because its path holds spaces; "%V" is the shell's placeholder
        // for the chosen folder.
        EXPECT_EQ(read_value(key + "\\command", ""), (StoredValue{REG_SZ, "\"" + exe_ + "\" \"%V\""}));
    }
}

TEST_F(RegistryEntries, RemoveDeletesCommandKeysFirstAndBothEntries) {
    entries_.add(exe_);
    entries_.remove();
    EXPECT_FALSE(entries_.exists());
    for (const auto& key : {entries_.folder_key(), entries_.background_key()}) {
        EXPECT_FALSE(key_exists(key + "\\command")) << key;
        EXPECT_FALSE(key_exists(key)) << key;
    }
}

TEST_F(RegistryEntries, MissingCommandKeyLeavesTheEntryAndIsNoFailure) {
    // Only the folder key with its text is created, with no "command" subkey. exists() still
    // reports true afterwards, so it does not depend on the command key.
    registry_->create_key(entries_.folder_key())->set_string("", MENU_ENTRY_TEXT);
    EXPECT_NO_THROW(entries_.remove());
    EXPECT_TRUE(key_exists(entries_.folder_key()));
    EXPECT_TRUE(entries_.exists());
}

TEST_F(RegistryEntries, FailuresAreToldApart) {
    // Returns the kind carried by a RegistryError, or nullopt when the call throws nothing; any
    // other exception propagates. Every caught error must also have a non-empty message.
    const auto kind_of = [](const std::function<void()>& call) -> std::optional<RegistryFailure> {
        try {
            call();
        } catch (const RegistryError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
            return error.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(kind_of([&] { registry_->open_key_for_read(entries_.folder_key()); }), RegistryFailure::missing_key);
    EXPECT_EQ(kind_of([&] { registry_->delete_key(entries_.folder_key()); }), RegistryFailure::missing_key);
    // A key with subkeys cannot be deleted; the system answers "access denied".
    entries_.add(exe_);
    // After add() the folder key holds its "command" subkey.
    EXPECT_EQ(kind_of([&] { registry_->delete_key(entries_.folder_key()); }), RegistryFailure::access_denied);
    // A key name longer than the registry allows.
    EXPECT_EQ(kind_of([&] { registry_->create_key(entries_.folder_key() + "\\" + std::string(300, 'k')); }),
              RegistryFailure::other);
}

}  // namespace
}  // namespace quillbay
