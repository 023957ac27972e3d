/*
 * Keeps keys in an ordered map from full backslash-separated path to that key's values, and
 * records each change that succeeds. Every operation first asks the fault hook, which can throw
 * instead. Keys handed out write back through the registry's set_value, so their writes are
 * checked and recorded like any other call.
 */
#include "desktop/memory_registry.h"

namespace quillbay {

class MemoryRegistryKey : public RegistryKey {
public:
    MemoryRegistryKey(MemoryRegistry& registry, std::string path, bool writable)
        : registry_(registry), path_(std::move(path)), writable_(writable) {}

    void set_string(const std::string& name, const std::string& value) override {
        if (!writable_) throw RegistryError(RegistryFailure::access_denied, "key opened for reading");
        registry_.set_value(path_, name, value);
    }

private:
    MemoryRegistry& registry_;
    std::string path_;
    bool writable_;
};

// Runs before each operation's effect, so a fault from the hook leaves both the map and the change
// list untouched.
void MemoryRegistry::check(const std::string& operation, const std::string& target) const {
    if (!fault_hook_) return;
    if (auto error = fault_hook_(operation, target)) throw *error;
}

std::unique_ptr<RegistryKey> MemoryRegistry::create_key(const std::string& path) {
    check("create", path);
    // Like the real registry, creating a key creates its missing parents.
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        keys_.try_emplace(path.substr(0, at));
    }
    keys_.try_emplace(path);
    changes_.push_back("create " + path);
    return std::make_unique<MemoryRegistryKey>(*this, path, true);
}

std::unique_ptr<RegistryKey> MemoryRegistry::open_key_for_read(const std::string& path) {
    check("open", path);
    if (!has_key(path)) throw RegistryError(RegistryFailure::missing_key, "The system cannot find the file specified.");
    return std::make_unique<MemoryRegistryKey>(*this, path, false);
}

void MemoryRegistry::delete_key(const std::string& path) {
    check("delete", path);
    if (!has_key(path)) throw RegistryError(RegistryFailure::missing_key, "The system cannot find the file specified.");
    // Any child's path begins with path plus a backslash and sorts at or after that prefix in the
    // ordered map. So the first key lower_bound finds settles whether a subkey exists.
    const auto child = keys_.lower_bound(path + "\\");
    if (child != keys_.end() && child->first.rfind(path + "\\", 0) == 0) {
        throw RegistryError(RegistryFailure::access_denied, "Access is denied.");
    }
    keys_.erase(path);
    changes_.push_back("delete " + path);
}

void MemoryRegistry::set_value(const std::string& path, const std::string& name, const std::string& value) {
    check("set", path + "|" + name);
    keys_[path][name] = value;
    changes_.push_back("set " + path + "|" + name + "=" + value);
}

}  // namespace quillbay
