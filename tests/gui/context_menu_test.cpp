// The menu button against the in-memory registry: what it writes and
// deletes, in which order, and what the user is told.
#include <QPushButton>
#include <QTest>

#include "desktop/registry_access.h"
#include "gui_fixture.h"

namespace quillbay::testing {
namespace {

using Changes = std::vector<std::string>;

// The two keys the menu button manages; in these tests only FOLDER_KEY decides which text the
// button shows.
const std::string FOLDER_KEY = "Directory\\shell\\Quillbay";
const std::string BACKGROUND_KEY = "Directory\\Background\\shell\\Quillbay";
// The fixture's executable path has spaces, which the command must quote.
const std::string EXE = "C:\\Program Files\\Quillbay\\Quillbay.exe";
const std::string ADD_TEXT = "📌 添加右键菜单";
const std::string REMOVE_TEXT = "🗑️ 移除右键菜单";
const std::string DENIED_TEXT = "权限不足！请以管理员身份运行本程序后再试。";

// The changes one entry makes, in this order: the key, its default value (the menu text), an Icon
// value ending in ",0", the command subkey, and the command with the quoted path and "%V". A log
// line "set K|N" names value N under key K, and an empty N is the default value.
Changes entry_writes(const std::string& key) {
    return {
        "create " + key,
        "set " + key + "|=使用Quillbay分享此文件夹",
        "set " + key + "|Icon=" + EXE + ",0",
        "create " + key + "\\command",
        "set " + key + "\\command|=\"" + EXE + "\" \"%V\"",
    };
}

// Takes the first list by value so it can append to it and return it.
Changes concat(Changes first, const Changes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class ContextMenu : public GuiTest {
protected:
    std::string menu_text() const { return gui->menu_btn()->text().toStdString(); }
    void press_menu() { QTest::mouseClick(gui->menu_btn(), Qt::LeftButton); }
    // Creates the key with a placeholder default value, then clears the change log so the log
    // shows only what the window does afterwards.
    void add_key(const std::string& key) {
        registry->create_key(key)->set_string("", "old");
        registry->clear_changes();
    }
};

TEST_F(ContextMenu, AddThenRemoveBothEntries) {
    make_gui();
    EXPECT_EQ(menu_text(), ADD_TEXT);
    EXPECT_TRUE(gui->menu_btn()->isEnabled());

    press_menu();
    // Adding writes the whole folder entry before the whole background entry.
    EXPECT_EQ(registry->changes(), concat(entry_writes(FOLDER_KEY), entry_writes(BACKGROUND_KEY)));
    EXPECT_EQ(dialogs->shown,
              (std::vector<ScriptedDialogs::Shown>{
                  {"information", "成功",
                   "已成功添加右键菜单！\n程序路径：" + EXE + "\n\n右键点击文件夹即可看到「使用Quillbay分享此文件夹」选项"}}));
    EXPECT_EQ(menu_text(), REMOVE_TEXT);

    registry->clear_changes();
    dialogs->shown.clear();
    press_menu();
    // Removal deletes each command subkey before its parent, with the folder entry first.
    EXPECT_EQ(registry->changes(), (Changes{"delete " + FOLDER_KEY + "\\command", "delete " + FOLDER_KEY,
                                            "delete " + BACKGROUND_KEY + "\\command", "delete " + BACKGROUND_KEY}));
    EXPECT_EQ(dialogs->shown, (std::vector<ScriptedDialogs::Shown>{{"information", "成功", "已成功移除右键菜单！"}}));
    EXPECT_EQ(menu_text(), ADD_TEXT);
}

TEST_F(ContextMenu, OnlyTheFolderEntryCountsAsPresent) {
    // The background entry alone: the button offers to add, and adding
    // writes both entries again.
    add_key(BACKGROUND_KEY);
    // The keys are in place before the window is built, so the text the button first shows already
    // reflects them.
    make_gui();
    EXPECT_EQ(menu_text(), ADD_TEXT);
    press_menu();
    EXPECT_EQ(registry->changes(), concat(entry_writes(FOLDER_KEY), entry_writes(BACKGROUND_KEY)));
    EXPECT_EQ(menu_text(), REMOVE_TEXT);
}

TEST_F(ContextMenu, FolderEntryWithoutCommandStaysAfterRemoving) {
    // Its command key is missing, so it is left alone; the rest goes, the
    // removal still counts as done, and the button keeps offering removal.
    add_key(FOLDER_KEY);
    add_key(BACKGROUND_KEY);
    add_key(BACKGROUND_KEY + "\\command");
    make_gui();
    EXPECT_EQ(menu_text(), REMOVE_TEXT);

    press_menu();
    // No deletion of FOLDER_KEY appears, and nothing under it is touched.
    EXPECT_EQ(registry->changes(), (Changes{"delete " + BACKGROUND_KEY + "\\command", "delete " + BACKGROUND_KEY}));
    EXPECT_TRUE(registry->has_key(FOLDER_KEY));
    EXPECT_EQ(dialogs->shown, (std::vector<ScriptedDialogs::Shown>{{"information", "成功", "已成功移除右键菜单！"}}));
    EXPECT_EQ(menu_text(), REMOVE_TEXT);
}

// A failing registry call ends the operation where it happens: what was
// done before stays, the button keeps its text, and one error box explains.
TEST_F(ContextMenu, FailuresLeavePartialChangesAndTheButtonText) {
    // entries_present picks whether the press adds or removes; a fail_target for a value uses the
    // same "key|name" form as the change log.
    const struct {
        const char* name;
        bool entries_present;
        std::string fail_operation;
        std::string fail_target;
        RegistryFailure kind;
        std::string box_text;
        Changes done_before;
    } cases[] = {
        {"denied on the background entry", false, "create", BACKGROUND_KEY, RegistryFailure::access_denied,
         DENIED_TEXT, entry_writes(FOLDER_KEY)},
        {"other failure on an icon value", false, "set", FOLDER_KEY + "|Icon", RegistryFailure::other,
         "操作失败：The parameter is incorrect.",
         {"create " + FOLDER_KEY, "set " + FOLDER_KEY + "|=使用Quillbay分享此文件夹"}},
        {"denied when deleting", true, "delete", FOLDER_KEY, RegistryFailure::access_denied, DENIED_TEXT,
         {"delete " + FOLDER_KEY + "\\command"}},
        {"other failure when deleting", true, "delete", BACKGROUND_KEY + "\\command", RegistryFailure::other,
         "操作失败：The parameter is incorrect.", {"delete " + FOLDER_KEY + "\\command", "delete " + FOLDER_KEY}},
    };
    make_gui();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        registry->set_fault_hook({});
        // Brings the registry to the state the case needs with the button itself, while no fault
        // is set.
        if (each.entries_present != gui->check_menu_exists()) press_menu();
        gui->update_menu_btn_text();
        const std::string text_before = menu_text();
        registry->clear_changes();
        dialogs->shown.clear();

        // Fails only the one matching operation on the matching target; an empty optional lets
        // every other call go through.
        registry->set_fault_hook([&](const std::string& operation, const std::string& target) {
            std::optional<RegistryError> fault;
            if (operation == each.fail_operation && target == each.fail_target) {
                fault.emplace(each.kind, "The parameter is incorrect.");
            }
            return fault;
        });
        press_menu();
        // The failing call is not in the log: for the icon case only the key creation and its
        // default value appear.
        EXPECT_EQ(registry->changes(), each.done_before);
        EXPECT_EQ(dialogs->shown, (std::vector<ScriptedDialogs::Shown>{{"error", "错误", each.box_text}}));
        EXPECT_EQ(menu_text(), text_before);

        // Start the next case from a clean registry.
        registry->set_fault_hook({});
        // Children are deleted before their parents, the same order removal uses.
        for (const auto& key : {FOLDER_KEY + "\\command", FOLDER_KEY, BACKGROUND_KEY + "\\command", BACKGROUND_KEY}) {
            if (registry->has_key(key)) registry->delete_key(key);
        }
    }
}

TEST_F(ContextMenu, SwitchedOffOutsideWindows) {
    options.context_menu_supported = false;
    // Any registry call now fails the test, so building the window and checking for the menu must
    // not touch the registry at all.
    registry->set_fault_hook([](const std::string& operation, const std::string& target) {
        ADD_FAILURE() << "registry used: " << operation << " " << target;
        return std::optional<RegistryError>();
    });
    make_gui();
    EXPECT_EQ(menu_text(), "📌 右键菜单(仅Windows)");
    EXPECT_FALSE(gui->menu_btn()->isEnabled());

    // Called directly because a disabled button does not react to a click.
    gui->toggle_right_click_menu();
    EXPECT_EQ(dialogs->shown, (std::vector<ScriptedDialogs::Shown>{{"warning", "警告", "此功能仅支持Windows系统！"}}));
    EXPECT_FALSE(gui->check_menu_exists());
}

}  // namespace
}  // namespace quillbay::testing
