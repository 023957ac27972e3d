#pragma once
// The few registry operations the folder context-menu entries need, behind an
// interface: the Win32 registry in the program, an in-memory one in tests.
// Paths are relative to HKEY_CLASSES_ROOT, separated by backslashes, UTF-8.
#include <memory>
#include <stdexcept>
#include <string>

namespace quillbay {

enum class RegistryFailure { missing_key, access_denied, other };

// A failed registry call; what() is the system's description of the error.
class RegistryError : public std::runtime_error {
public:
    RegistryError(RegistryFailure kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}
    RegistryFailure kind() const { return kind_; }

private:
    RegistryFailure kind_;
};

// An open key; closed when destroyed, so a key is held only until its values
// are written.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // name empty: the key's default value. Always REG_SZ.
    virtual void set_string(const std::string& name, const std::string& value) = 0;
};

class RegistryAccess {
public:
    virtual ~RegistryAccess() = default;
    // Creates the key, or opens it when present, for writing.
    virtual std::unique_ptr<RegistryKey> create_key(const std::string& path) = 0;
    virtual std::unique_ptr<RegistryKey> open_key_for_read(const std::string& path) = 0;
    // Deletes a key with its values; fails when it has subkeys.
    virtual void delete_key(const std::string& path) = 0;
};

// The system's registry on Windows. Elsewhere there is none: every call fails
// with RegistryFailure::other (the window never calls it there).
std::shared_ptr<RegistryAccess> make_system_registry();

}  // namespace quillbay
