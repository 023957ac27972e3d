// The automatic start 100 ms after the window is built, for what the command
// line can hand over: a folder or a file, a port in or out of range, or
// neither.
#include <QLineEdit>
#include <QPushButton>

#include "gui_fixture.h"
#include "web/path_text.h"

namespace quillbay::testing {
namespace {

enum class Outcome {
    nothing,  // no start begins
    refused,  // start_share shows the port warning
    attempt,  // a start reaches the service, which finds no folder to share
    runs,     // the share runs
};

// Texts may name "{dir}" (the shared folder), "{file}" (a file in it),
// "{home}" (the default share folder), "{gone}" (a folder only the window
// believes in) and "{P}" (a free port).
struct Case {
    const char* name;
    std::optional<std::string> path;
    std::optional<std::string> port;
    bool auto_start;
    bool scheduled;
    std::string port_field_at_first;
    std::string path_field_after;
    std::string port_field_after;
    std::optional<std::string> notice;
    Outcome outcome;
    std::string shared = {};  // the folder a running share serves
};

void PrintTo(const Case& each, std::ostream* out) { *out << each.name; }

class AutoStart : public GuiTest, public ::testing::WithParamInterface<Case> {
protected:
    std::string fill(std::string text) const {
        const std::pair<std::string, std::string> names[] = {
            {"{dir}", share.text()}, {"{file}", share.text() + "/report.txt"},
            {"{home}", default_home.text()}, {"{gone}", gone()}, {"{P}", port_text}};
        for (const auto& [name, value] : names) {
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    }

    std::string gone() const { return share.text() + "/gone"; }

    std::string port_text = std::to_string(free_port());
};

TEST_P(AutoStart, FillsTheFieldsAndStartsOnlyWhatExists) {
    const Case& each = GetParam();
    share.write("report.txt", "x");
    if (each.outcome == Outcome::attempt) {
        // A start on the default port must not share anything there: the
        // window sees a folder that the service then misses, and the
        // service's own fallback folder is missing too, so it fails before
        // it listens.
        options.exists = [gone = gone()](const std::string& path) { return path == gone || path_text_exists(path); };
        options.default_share_path = gone() + "-too";
    }

    std::optional<long long> port;
    if (each.port) port = std::stoll(fill(*each.port));
    make_gui(each.path ? fill(*each.path) : std::string(), port, each.auto_start);
    EXPECT_EQ(port_field(), fill(each.port_field_at_first));
    EXPECT_EQ(gui->auto_start_pending(), each.scheduled);

    ASSERT_TRUE(wait_until([&] { return !gui->auto_start_pending(); }));
    if (each.outcome == Outcome::runs || each.outcome == Outcome::attempt) {
        ASSERT_TRUE(wait_until([&] { return gui->start_result().has_value(); }));
    }
    EXPECT_EQ(path_field(), fill(each.path_field_after));
    EXPECT_EQ(port_field(), fill(each.port_field_after));

    std::vector<std::string> notices;
    for (const auto& line : output_lines()) {
        if (line.rfind("自动启动共享", 0) == 0) notices.push_back(line);
    }
    if (each.notice) {
        EXPECT_EQ(notices, std::vector<std::string>{fill(*each.notice)});
    } else {
        EXPECT_TRUE(notices.empty());
    }

    switch (each.outcome) {
    case Outcome::nothing:
        EXPECT_TRUE(dialogs->shown.empty());
        EXPECT_FALSE(gui->start_result());
        EXPECT_TRUE(gui->start_btn()->isEnabled());  // no start has begun
        break;
    case Outcome::refused:
        EXPECT_EQ(dialogs->shown,
                  (std::vector<ScriptedDialogs::Shown>{{"warning", "警告", "请输入有效的端口号（1-65535）！"}}));
        EXPECT_FALSE(gui->start_result());
        break;
    case Outcome::attempt:
        EXPECT_EQ(gui->start_result()->failure_reason, "路径不存在: " + gone() + "-too");
        break;
    case Outcome::runs:
        if (!gui->start_result()->success) GTEST_SKIP() << "port taken meanwhile";
        EXPECT_EQ(gui->start_result()->result.folder, fill(each.shared));
        EXPECT_EQ(gui->start_result()->result.port, std::stoi(port_text));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, AutoStart,
    ::testing::Values(
        Case{"FolderAndPort", "{dir}", "{P}", true, true, "{P}", "{dir}", "{P}",
             "自动启动共享：路径={dir}，端口={P}", Outcome::runs, "{dir}"},
        Case{"FileSharesItsFolder", "{file}", "{P}", true, true, "{P}", "{file}", "{P}",
             "自动启动共享：路径={file}，端口={P}", Outcome::runs, "{dir}"},
        Case{"FolderAlone", "{gone}", std::nullopt, true, true, "5995", "{gone}", "5995",
             "自动启动共享：路径={gone}，端口=5995", Outcome::attempt},
        Case{"PortZeroCountsAsNone", "{gone}", "0", true, true, "5995", "{gone}", "5995",
             "自动启动共享：路径={gone}，端口=5995", Outcome::attempt},
        Case{"PortAboveRange", "{dir}", "70000", true, true, "70000", "{dir}", "5995",
             "自动启动共享：路径={dir}，端口=5995", Outcome::refused},
        Case{"NegativePort", "{dir}", "-5", true, true, "-5", "{dir}", "5995", "自动启动共享：路径={dir}，端口=5995",
             Outcome::refused},
        Case{"PortAloneFillsTheField", std::nullopt, "{P}", false, true, "{P}", "{home}", "{P}", std::nullopt,
             Outcome::nothing},
        Case{"EmptyPathTakesTheFolderField", "", "{P}", true, true, "{P}", "{home}", "{P}",
             "自动启动共享：路径={home}，端口={P}", Outcome::runs, "{home}"},
        Case{"NothingGiven", std::nullopt, std::nullopt, false, false, "5995", "{home}", "5995", std::nullopt,
             Outcome::nothing},
        Case{"PortZeroAlone", std::nullopt, "0", false, false, "5995", "{home}", "5995", std::nullopt,
             Outcome::nothing}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quillbay::testing
