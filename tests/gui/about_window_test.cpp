// The About and usage window over a running main window.
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <thread>

#include "desktop/about_window.h"
#include "desktop/help_text.h"
#include "gui_fixture.h"

namespace quillbay::testing {
namespace {

TEST(AboutWindowPosition, CentresOnTheScreen) {
    const struct {
        QSize screen;
        QPoint corner;
    } cases[] = {
        {{1920, 1080}, {635, 265}},
        {{1921, 1081}, {635, 265}},  // halves are rounded down
        {{1366, 768}, {358, 109}},
        {{600, 500}, {-25, -25}},  // a screen smaller than the window
    };
    for (const auto& each : cases) {
        EXPECT_EQ(about_window_position(each.screen), each.corner)
            << each.screen.width() << " x " << each.screen.height();
    }
}

TEST(HelpText, HasItsTwentyFourLines) {
    const std::string& text = help_text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
    EXPECT_NE(text.find("\n2. 右键任意文件夹 → 选择\"使用Quillbay分享此文件夹\"\n"), std::string::npos);
    EXPECT_NE(text.find("\n\u26A0\uFE0F 重要提示\n"), std::string::npos);
}

// Unlike a click sent to the widget itself, this one passes the toolkit's
// modality check, as a user's click does.
void click_through_window(QWidget* widget) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

using AboutWindow = GuiTest;

TEST_F(AboutWindow, IsModalUntilClosed) {
    make_gui();
    click_through_window(gui->about_btn());
    QPointer<QDialog> about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->parentWidget(), root.data());
    EXPECT_EQ(about->windowTitle().toStdString(), "关于 & 使用说明");
    EXPECT_EQ(about->size(), QSize(ABOUT_WIDTH, ABOUT_HEIGHT));
    EXPECT_EQ(about->pos(), about_window_position(root->screen()->geometry().size()));
    EXPECT_EQ(about->windowIcon().pixmap(32).toImage(), root->windowIcon().pixmap(32).toImage());

    // The main window takes no input meanwhile (a click on "关于" through
    // the window system opens no second one), but its status still changes.
    click_through_window(gui->about_btn());
    EXPECT_EQ(root->findChildren<QDialog*>().size(), 1);
    std::thread([&] { gui->update_status("已停止", false); }).join();
    EXPECT_TRUE(wait_until([&] { return status_text() == "已停止"; }));

    // The help text can be read and scrolled, not edited.
    auto* text = about->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText().toStdString(), help_text());
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
    EXPECT_EQ(QFontInfo(text->font()).pointSize(), 10);
    QTest::keyClicks(text, "abc");
    EXPECT_EQ(text->toPlainText().toStdString(), help_text());
    about->resize(ABOUT_WIDTH, 200);
    QTest::qWait(0);
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);

    auto* close = about->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text().toStdString(), "关闭");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return about.isNull(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    click_through_window(gui->about_btn());
    EXPECT_NE(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace quillbay::testing
