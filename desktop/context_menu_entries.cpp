/*
 * Writes and deletes two registry entries under one key name, one for folders and one for folder
 * backgrounds. Each entry gets a display text, an icon and a command subkey that runs the
 * executable on the clicked folder. exists probes only the folder entry, so a half-done add or
 * remove is judged by that entry alone. RegistryAccess does the key work and reports failures as
 * RegistryError.
 */
#include "desktop/context_menu_entries.h"

#include "desktop/registry_access.h"

namespace quillbay {

ContextMenuEntries::ContextMenuEntries(std::shared_ptr<RegistryAccess> registry, std::string key_name)
    : registry_(std::move(registry)), key_name_(std::move(key_name)) {}

std::string ContextMenuEntries::folder_key() const { return "Directory\\shell\\" + key_name_; }

std::string ContextMenuEntries::background_key() const { return "Directory\\Background\\shell\\" + key_name_; }

// Both the executable path and the placeholder are quoted, so paths with spaces stay one word
// each.
std::string ContextMenuEntries::command_value(const std::string& exe_path) {
    return "\"" + exe_path + "\" \"%V\"";
}

std::string ContextMenuEntries::icon_value(const std::string& exe_path) { return exe_path + ",0"; }

// Any RegistryError, not only a missing key, reads as "not present".
bool ContextMenuEntries::exists() const {
    try {
        registry_->open_key_for_read(folder_key());
        return true;
    } catch (const RegistryError&) {
        return false;
    }
}

// If the background entry fails, the folder entry already written stays, and exists then reports
// the menu as present.
void ContextMenuEntries::add(const std::string& exe_path) const {
    add_entry(folder_key(), exe_path);
    add_entry(background_key(), exe_path);
}

void ContextMenuEntries::add_entry(const std::string& key, const std::string& exe_path) const {
    {
        const auto entry = registry_->create_key(key);
        entry->set_string("", MENU_ENTRY_TEXT);
        entry->set_string("Icon", icon_value(exe_path));
    }
    const auto command = registry_->create_key(key + "\\command");
    command->set_string("", command_value(exe_path));
}

void ContextMenuEntries::remove() const {
    remove_entry(folder_key());
    remove_entry(background_key());
}

void ContextMenuEntries::remove_entry(const std::string& key) const {
    // A missing key counts as already removed. When the command key is the
    // missing one, the entry key is left as it is, so the window keeps
    // offering removal for it.
    try {
        registry_->delete_key(key + "\\command");
        registry_->delete_key(key);
    } catch (const RegistryError& error) {
        // Failures other than a missing key, such as denied access, go on to the caller's error
        // dialogs.
        if (error.kind() != RegistryFailure::missing_key) throw;
    }
}

}  // namespace quillbay
