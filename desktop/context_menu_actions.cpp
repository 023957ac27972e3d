// The menu button: adds and removes the folder context-menu entries.
#include <QPushButton>

#include "desktop/context_menu_entries.h"
#include "desktop/dialogs.h"
#include "desktop/file_share_gui.h"
#include "desktop/registry_access.h"

namespace quillbay {

std::string FileShareGUI::get_self_exe_path() const { return options_.self_exe_path(); }

// False on systems without context-menu support, so no registry access is tried there.
bool FileShareGUI::check_menu_exists() const {
    if (!options_.context_menu_supported) return false;
    return menu_entries_->exists();
}

// On unsupported systems the button is disabled; elsewhere only its text follows the registry.
void FileShareGUI::update_menu_btn_text() {
    if (menu_btn_ == nullptr) return;
    if (!options_.context_menu_supported) {
        menu_btn_->setText(QStringLiteral("📌 右键菜单(仅Windows)"));
        menu_btn_->setEnabled(false);
        return;
    }
    // The button's state is left as it is.
    menu_btn_->setText(check_menu_exists() ? QStringLiteral("🗑️ 移除右键菜单") : QStringLiteral("📌 添加右键菜单"));
}

// Chooses removal or addition from the registry's current state, not from the button text, so a
// stale label still leads to the right action.
void FileShareGUI::toggle_right_click_menu() {
    if (!options_.context_menu_supported) {
        options_.dialogs->warning("警告", "此功能仅支持Windows系统！");
        return;
    }
    try {
        if (check_menu_exists()) {
            remove_from_right_click_menu();
        } else {
            add_to_right_click_menu();
        }
    } catch (const RegistryError& error) {
        // The button keeps its text, and whatever was written or deleted
        // before the failure stays so.
        if (error.kind() == RegistryFailure::access_denied) {
            options_.dialogs->error("错误", "权限不足！请以管理员身份运行本程序后再试。");
        } else {
            options_.dialogs->error("错误", std::string("操作失败：") + error.what());
        }
        return;
    } catch (const std::exception& error) {
        // Any other failure is reported with its own message and likewise leaves the label
        // unchanged.
        options_.dialogs->error("错误", std::string("操作失败：") + error.what());
        return;
    }
    // Reached only after success, so the label changes only when the registry did.
    update_menu_btn_text();
}

// The success dialog appears only when both entries were written; an exception from add skips it.
void FileShareGUI::add_to_right_click_menu() {
    const std::string exe_path = get_self_exe_path();
    menu_entries_->add(exe_path);
    options_.dialogs->information("成功", std::string("已成功添加右键菜单！\n") + "程序路径：" + exe_path + "\n\n" +
                                              "右键点击文件夹即可看到「" + MENU_ENTRY_TEXT + "」选项");
}

void FileShareGUI::remove_from_right_click_menu() {
    menu_entries_->remove();
    options_.dialogs->information("成功", "已成功移除右键菜单！");
}

}  // namespace quillbay
