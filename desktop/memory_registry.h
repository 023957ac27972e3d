#pragma once
// A registry held in memory, with a record of every change and a hook that
// makes chosen calls fail, so the context-menu logic can be exercised on
// every platform without touching a real registry.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/registry_access.h"

namespace quillbay {

class MemoryRegistry : public RegistryAccess {
public:
    using Values = std::map<std::string, std::string>;
    // operation is "create", "set", "open" or "delete"; target is the key
    // path, for "set" followed by "|" and the value name.
    using FaultHook =
        std::function<std::optional<RegistryError>(const std::string& operation, const std::string& target)>;

    std::unique_ptr<RegistryKey> create_key(const std::string& path) override;
    std::unique_ptr<RegistryKey> open_key_for_read(const std::string& path) override;
    void delete_key(const std::string& path) override;

    void set_fault_hook(FaultHook hook) { fault_hook_ = std::move(hook); }
    bool has_key(const std::string& path) const { return keys_.count(path) != 0; }
    // The key's values; throws std::out_of_range for a missing key.
    const Values& values(const std::string& path) const { return keys_.at(path); }
    // Every successful change, in order: "create <path>", "set <path>|<name>=<value>",
    // "delete <path>".
    const std::vector<std::string>& changes() const { return changes_; }
    void clear_changes() { changes_.clear(); }

private:
    friend class MemoryRegistryKey;
    void check(const std::string& operation, const std::string& target) const;
    void set_value(const std::string& path, const std::string& name, const std::string& value);

    std::map<std::string, Values> keys_;
    std::vector<std::string> changes_;
    FaultHook fault_hook_;
};

}  // namespace quillbay
