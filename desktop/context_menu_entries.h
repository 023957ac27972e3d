#pragma once
// The file manager's folder context-menu entries: two keys under
// HKEY_CLASSES_ROOT (one on folders, one on a folder's background), each with
// a "command" subkey that starts the program with the chosen folder.
#include <memory>
#include <string>

namespace quillbay {

class RegistryAccess;

inline constexpr const char* MENU_ENTRY_TEXT = "使用Quillbay分享此文件夹";

class ContextMenuEntries {
public:
    ContextMenuEntries(std::shared_ptr<RegistryAccess> registry, std::string key_name);

    // Present when the folder entry's key can be opened; any failure counts
    // as absent. The background entry plays no part in this.
    bool exists() const;
    // Writes both entries; the first failing call ends it (as RegistryError)
    // and leaves what was written.
    void add(const std::string& exe_path) const;
    // Deletes both entries, each command key before its parent because a key
    // with subkeys cannot be deleted. An entry whose command key is missing
    // is left alone; other failures pass to the caller as RegistryError.
    void remove() const;

    std::string folder_key() const;
    std::string background_key() const;

    // "<exe>" "%V": the file manager replaces %V with the folder's path, and
    // the quotes keep a path with spaces one argument.
    static std::string command_value(const std::string& exe_path);
    // The executable's first icon; not quoted, even with spaces in the path.
    static std::string icon_value(const std::string& exe_path);

private:
    void add_entry(const std::string& key, const std::string& exe_path) const;
    void remove_entry(const std::string& key) const;

    std::shared_ptr<RegistryAccess> registry_;
    std::string key_name_;
};

}  // namespace quillbay
