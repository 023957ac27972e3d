// The main window driven like a user would, with a real share service.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "gui_fixture.h"
#include "http_client.h"
#include "web/socket.h"

namespace quillbay::testing {
namespace {

const QColor GRAY("gray");
const QColor GREEN("green");
const QColor RED("red");

constexpr ShareButtons IDLE{true, false, false};
constexpr ShareButtons BUSY{false, false, false};
constexpr ShareButtons RUNNING{false, true, true};

const ScriptedDialogs::Shown PORT_WARNING{"warning", "警告", "请输入有效的端口号（1-65535）！"};
const ScriptedDialogs::Shown PATH_WARNING{"warning", "警告", "请选择有效的共享路径！"};

bool refuses_connections(std::uint16_t port) {
    try {
        connect_tcp("127.0.0.1", port, std::chrono::seconds(5));
        return false;
    } catch (const SocketError&) {
        return true;
    }
}

std::string expected_access_lines(const StartResult& result) {
    std::string text = "📂 共享路径: " + result.folder + "\n🔌 端口: " + std::to_string(result.port) +
                       "\n💻 本地访问: " + result.local_url + "\n🌐 局域网访问地址:\n";
    for (const auto& url : result.network_urls) text += url + "\n";
    return text;
}

using MainWindow = GuiTest;

TEST_F(MainWindow, StartAndConfirmedStopWalkTheLifecycle) {
    share.write("hello.txt", "hi");
    make_gui();
    EXPECT_EQ(root->windowTitle().toStdString(), "Quillbay");
    EXPECT_EQ(path_field(), default_home.text());
    EXPECT_EQ(port_field(), "5995");
    EXPECT_EQ(status_text(), "未运行");
    EXPECT_EQ(status_colour(), GRAY);
    EXPECT_EQ(buttons(), IDLE);
    EXPECT_EQ(info(), "");

    // Starting: the start is held in the service's firewall step. The click
    // has returned meanwhile, so the start does not run on the GUI thread.
    gate->close();
    const auto port = free_port();
    gui->path_entry()->setText(QString::fromStdString(share.text()));
    gui->port_entry()->setText(QString::fromStdString("  " + std::to_string(port) + "  "));
    QTest::mouseClick(gui->start_btn(), Qt::LeftButton);
    if (!gate->wait_until_reached()) {
        ASSERT_TRUE(wait_until([&] { return gui->start_result().has_value(); }));
        GTEST_SKIP() << "port " << port << " was taken meanwhile: " << gui->start_result()->failure_reason;
    }
    EXPECT_EQ(buttons(), BUSY);
    EXPECT_EQ(status_text(), "未运行");
    gate->open();

    // Running.
    ASSERT_TRUE(wait_until([&] { return buttons().stop; }));
    ASSERT_TRUE(gui->start_result() && gui->start_result()->success);
    const StartResult& result = gui->start_result()->result;
    EXPECT_EQ(result.port, port);
    EXPECT_EQ(result.folder, share.text());
    EXPECT_EQ(result.local_url, "http://localhost:" + std::to_string(port));
    EXPECT_EQ(status_text(), "运行中 (端口 " + std::to_string(port) + ")");
    EXPECT_EQ(status_colour(), GREEN);
    EXPECT_EQ(buttons(), RUNNING);
    EXPECT_EQ(info(), expected_access_lines(result));
    const auto page = get(port, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("hello.txt"), std::string::npos);

    // The browser opens the share's own address, whatever the field says now.
    gui->port_entry()->setText("8080");
    QTest::mouseClick(gui->browser_btn(), Qt::LeftButton);
    EXPECT_EQ(opened_urls, std::vector<std::string>{result.local_url});

    // Stopping, after the question.
    dialogs->answers = {true};
    QTest::mouseClick(gui->stop_btn(), Qt::LeftButton);
    EXPECT_EQ(dialogs->shown, (std::vector<ScriptedDialogs::Shown>{{"question", "确认", "确定要停止共享吗？"}}));
    EXPECT_EQ(buttons(), BUSY);

    // Stopped, and a second later the info box is empty.
    ASSERT_TRUE(wait_until([&] { return status_text() == "已停止"; }));
    EXPECT_EQ(status_colour(), RED);
    EXPECT_EQ(buttons(), IDLE);
    ASSERT_TRUE(wait_until([&] { return info().empty(); }));
    EXPECT_EQ(buttons(), IDLE);
    EXPECT_TRUE(refuses_connections(port));
}

TEST_F(MainWindow, AnsweringNoToTheStopQuestionChangesNothing) {
    make_gui();
    const auto port = start_running();
    const std::string lines = info();

    dialogs->answers = {false};
    QTest::mouseClick(gui->stop_btn(), Qt::LeftButton);
    QTest::qWait(0);  // let anything that was wrongly posted run
    EXPECT_EQ(buttons(), RUNNING);
    EXPECT_EQ(status_text(), "运行中 (端口 " + std::to_string(port) + ")");
    EXPECT_EQ(info(), lines);
    EXPECT_EQ(get(port, "/").status, 200);
}

// The stop's 1 s clearing may come before the service has reported the end
// of the stop; the start button must wait for that report, so that a new
// start never meets the old share still holding the port.
TEST_F(MainWindow, StartButtonWaitsForTheStopReport) {
    make_gui();
    const auto port = start_running();

    dialogs->answers = {true};
    gui->stop_share();
    gui->clear_info();  // before any posted report has run
    EXPECT_EQ(info(), "");
    EXPECT_FALSE(buttons().start);

    ASSERT_TRUE(wait_until([&] { return buttons().start; }));
    EXPECT_EQ(status_text(), "已停止");

    // The same port again: the new share runs and keeps running.
    press_start(share.text(), std::to_string(port));
    ASSERT_TRUE(gui->start_result() && gui->start_result()->success) << gui->start_result()->failure_reason;
    EXPECT_EQ(buttons(), RUNNING);
    // Waits past the moment the earlier stop's clearing was due: it must
    // not wipe the new share's addresses or free the start button.
    QTest::qWait(1100);
    EXPECT_EQ(status_text(), "运行中 (端口 " + std::to_string(port) + ")");
    EXPECT_EQ(buttons(), RUNNING);
    EXPECT_EQ(info(), expected_access_lines(gui->start_result()->result));
    EXPECT_EQ(get(port, "/").status, 200);
}

TEST_F(MainWindow, FailedStartShowsTheReasonOnceEach) {
    make_gui();
    const auto port = free_port();
    const Socket taken = listen_tcp("0.0.0.0", port, 1);

    press_start(share.text(), std::to_string(port));
    ASSERT_TRUE(gui->start_result());
    ASSERT_FALSE(gui->start_result()->success);
    const std::string reason = gui->start_result()->failure_reason;
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find("启动失败"), std::string::npos);
    EXPECT_EQ(status_text(), "启动失败: " + reason);
    EXPECT_EQ(status_colour(), RED);
    EXPECT_EQ(buttons(), IDLE);
    EXPECT_EQ(info(), "错误: " + reason);
    EXPECT_EQ(dialogs->shown, (std::vector<ScriptedDialogs::Shown>{{"error", "错误", "启动失败: " + reason}}));
}

// Accepted ports reach the service; the test holds each of them, so the
// start fails there instead of sharing on ports the test must not use.
TEST_F(MainWindow, PortFieldIsCheckedBeforeAnythingStarts) {
    make_gui();
    const auto free = std::to_string(free_port());
    const struct {
        std::string field;
        bool accepted;
    } cases[] = {
        {" " + free + " ", true}, {"1", true}, {"65535", true}, {"0", false},
        {"65536", false},         {"-1", false}, {"80a", false},  {"", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE("port field \"" + each.field + "\"");
        dialogs->shown.clear();
        std::optional<Socket> held;
        if (each.accepted) {
            try {
                held = listen_tcp("0.0.0.0", static_cast<std::uint16_t>(std::stoi(each.field)), 1);
            } catch (const SocketError&) {
                // Taken already, or not ours to bind: the service fails too.
            }
        }
        press_start(share.text(), each.field);
        if (each.accepted) {
            ASSERT_TRUE(gui->start_result());
            EXPECT_FALSE(gui->start_result()->success);
            ASSERT_EQ(dialogs->shown.size(), 1u);
            EXPECT_EQ(dialogs->shown[0].kind, "error");
            EXPECT_EQ(port_field(), each.field);
        } else {
            // The warning alone: a start that went on would add its error
            // box (or run).
            EXPECT_EQ(dialogs->shown, std::vector<ScriptedDialogs::Shown>{PORT_WARNING});
            EXPECT_EQ(port_field(), "5995");
        }
        EXPECT_EQ(buttons(), IDLE);
    }
}

TEST_F(MainWindow, FolderFieldMustNameSomethingThatExists) {
    make_gui();
    for (const std::string& field : {std::string(), std::string("   "), share.text() + "/missing"}) {
        SCOPED_TRACE("folder field \"" + field + "\"");
        dialogs->shown.clear();
        // The folder is checked first: an invalid port stays as typed.
        press_start(field, "80a");
        EXPECT_EQ(dialogs->shown, std::vector<ScriptedDialogs::Shown>{PATH_WARNING});
        EXPECT_EQ(path_field(), field);
        EXPECT_EQ(port_field(), "80a");
        EXPECT_FALSE(gui->start_result());
    }

    // An existing file is accepted, and the folder that holds it is shared.
    share.write("report.txt", "x");
    dialogs->shown.clear();
    const auto port = free_port();
    press_start(share.text() + "/report.txt", " " + std::to_string(port));
    ASSERT_TRUE(gui->start_result());
    if (!gui->start_result()->success) GTEST_SKIP() << "port taken meanwhile";
    EXPECT_EQ(info().substr(0, info().find('\n')), "📂 共享路径: " + share.text());
}

TEST_F(MainWindow, StatusLineColourFollowsTheRunningFlag) {
    make_gui();
    const struct {
        const char* message;
        bool running;
    } cases[] = {
        {"运行中 (端口 5995)", true}, {"正在停止...", true},       {"已停止", false},
        {"已停止（强制）", false},    {"启动失败: bind", false}, {"路径不存在: /gone", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.message);
        // A running share's buttons, to see whether they are left alone.
        gui->start_btn()->setEnabled(false);
        gui->stop_btn()->setEnabled(true);
        gui->browser_btn()->setEnabled(true);
        std::thread([&] { gui->update_status(each.message, each.running); }).join();
        ASSERT_TRUE(wait_until([&] { return status_text() == each.message; }));
        EXPECT_EQ(status_colour(), each.running ? GREEN : RED);
        EXPECT_EQ(buttons(), each.running ? RUNNING : IDLE);
    }

    // Posted from another thread, the reports keep their order.
    std::thread([&] {
        gui->update_status("正在停止...", true);
        gui->update_status("已停止", false);
    }).join();
    ASSERT_TRUE(wait_until([&] { return status_text() == "已停止"; }));
    QTest::qWait(0);
    EXPECT_EQ(status_text(), "已停止");
    EXPECT_EQ(status_colour(), RED);
}

TEST_F(MainWindow, BrowserWithoutAShareUsesThePortField) {
    make_gui();
    const std::pair<std::string, std::string> cases[] = {
        {"8080", "http://localhost:8080"},
        {" 70000 ", "http://localhost:70000"},  // no range test here
        {"abc", "http://localhost:5995"},
        {"", "http://localhost:5995"},
    };
    for (const auto& [field, url] : cases) {
        gui->port_entry()->setText(QString::fromStdString(field));
        gui->open_browser();
        EXPECT_EQ(opened_urls.back(), url) << "port field \"" << field << "\"";
    }
}

TEST_F(MainWindow, FolderChooserFillsTheFieldUnlessCancelled) {
    make_gui();
    dialogs->chosen_folder = share.text();
    gui->browse_path();
    EXPECT_EQ(path_field(), share.text());
    dialogs->chosen_folder.reset();
    gui->browse_path();
    EXPECT_EQ(path_field(), share.text());
    EXPECT_EQ(dialogs->chooser_titles, (std::vector<std::string>{"选择共享文件夹", "选择共享文件夹"}));
}

TEST_F(MainWindow, ClosingWhileIdleClosesAtOnce) {
    make_gui();
    root->close();
    EXPECT_TRUE(wait_until([&] { return root.isNull(); }));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(MainWindow, ClosingWhileRunningAsksFirst) {
    make_gui();
    const auto port = start_running();

    dialogs->answers = {false};
    root->close();
    QTest::qWait(0);
    EXPECT_FALSE(root.isNull());
    EXPECT_EQ(dialogs->shown.back(), (ScriptedDialogs::Shown{"question", "确认", "共享服务正在运行，确定要退出吗？"}));
    EXPECT_EQ(buttons(), RUNNING);
    EXPECT_EQ(get(port, "/").status, 200);

    dialogs->answers = {true};
    root->close();
    EXPECT_TRUE(wait_until([&] { return root.isNull(); }));
    gui.reset();
    EXPECT_TRUE(refuses_connections(port));
}

TEST_F(MainWindow, ClosingWhileAStartIsUnderWayDoesNotAsk) {
    make_gui();
    gate->close();
    const auto port = free_port();
    gui->path_entry()->setText(QString::fromStdString(share.text()));
    gui->port_entry()->setText(QString::number(port));
    QTest::mouseClick(gui->start_btn(), Qt::LeftButton);
    if (!gate->wait_until_reached()) GTEST_SKIP() << "port " << port << " was taken meanwhile";

    root->close();
    EXPECT_TRUE(wait_until([&] { return root.isNull(); }));
    EXPECT_TRUE(dialogs->shown.empty());
    // The start ends after the window; its reports find nobody to show them.
    gui.reset();
    gate->open();
}

}  // namespace
}  // namespace quillbay::testing
