// The main window's widgets, top to bottom.
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "app/startup.h"
#include "desktop/file_share_gui.h"
#include "desktop/fonts.h"
#include "desktop/text_colour.h"

namespace quillbay {
namespace {

constexpr int INFO_LINES = 8;
constexpr int PORT_ENTRY_CHARS = 10;

// A text box that asks for the height of a number of lines and, like the
// rest of the window, grows with it.
class LinesHighTextBox : public QPlainTextEdit {
public:
    LinesHighTextBox(int lines, QWidget* parent) : QPlainTextEdit(parent), lines_(lines) {}

    QSize sizeHint() const override {
        const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin());
        return {QPlainTextEdit::sizeHint().width(), fontMetrics().lineSpacing() * lines_ + frame};
    }

private:
    int lines_;
};

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

QPushButton* button(const char* text, QWidget* parent) { return new QPushButton(QString::fromUtf8(text), parent); }

// A horizontal row in the frame, followed by its margin below.
QHBoxLayout* row(QVBoxLayout* frame, int margin_below) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(0);
    frame->addLayout(layout);
    frame->addSpacing(margin_below);
    return layout;
}

void add(QHBoxLayout* layout, QWidget* widget, int gap_after, int stretch = 0) {
    layout->addWidget(widget, stretch);
    if (gap_after > 0) layout->addSpacing(gap_after);
}

// Wide enough for this many digits, with the entry's own margins.
int entry_width_for(const QLineEdit* entry, int chars) {
    const QFontMetrics metrics(entry->font());
    const int own_margins = entry->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    return chars * metrics.horizontalAdvance(QLatin1Char('0')) + own_margins;
}

}  // namespace

void FileShareGUI::create_widgets() {
    // The automatic start puts back only what these already hold, so the
    // fields start-up settles on are also what the window shows at first.
    const auto fields = settle_startup_fields(command_line(), options_.default_share_path, options_.exists);

    auto* frame = new QVBoxLayout(root_);
    frame->setContentsMargins(20, 20, 20, 20);
    frame->setSpacing(0);

    auto* title = label("📁 Quillbay", root_);
    title->setFont(arial_font(16, true));
    title->setAlignment(Qt::AlignCenter);
    frame->addWidget(title);
    frame->addSpacing(20);

    auto* folder_row = row(frame, 10);
    add(folder_row, label("共享路径:", root_), 10);
    path_entry_ = new QLineEdit(QString::fromStdString(fields.path_field), root_);
    path_entry_->setFont(arial_font(10));
    add(folder_row, path_entry_, 10, 1);
    auto* browse = button("浏览", root_);
    add(folder_row, browse, 0);

    auto* port_row = row(frame, 15);
    add(port_row, label("端口号:", root_), 10);
    port_entry_ = new QLineEdit(QString::fromStdString(fields.port_field), root_);
    port_entry_->setFont(arial_font(10));
    port_entry_->setFixedWidth(entry_width_for(port_entry_, PORT_ENTRY_CHARS));
    add(port_row, port_entry_, 10);
    auto* port_hint = label("(默认5995)", root_);
    port_hint->setFont(arial_font(9));
    set_text_colour(port_hint, "gray");
    add(port_row, port_hint, 0);
    port_row->addStretch(1);

    auto* button_row = row(frame, 15);
    start_btn_ = button("启动共享", root_);
    stop_btn_ = button("停止共享", root_);
    browser_btn_ = button("打开浏览器", root_);
    about_btn_ = button("关于", root_);
    menu_btn_ = button("📌 添加右键菜单", root_);
    for (auto* each : {start_btn_, stop_btn_, browser_btn_, about_btn_, menu_btn_}) add(button_row, each, 10);
    button_row->addStretch(1);
    stop_btn_->setEnabled(false);
    browser_btn_->setEnabled(false);

    auto* status_row = row(frame, 15);
    add(status_row, label("状态:", root_), 10);
    status_display_ = label("未运行", root_);
    status_display_->setFont(arial_font(10));
    set_text_colour(status_display_, "gray");
    add(status_row, status_display_, 0);
    status_row->addStretch(1);

    frame->addWidget(label("访问信息:", root_), 0, Qt::AlignLeft);
    frame->addSpacing(5);

    info_text_ = new LinesHighTextBox(INFO_LINES, root_);
    info_text_->setFont(arial_font(9));
    info_text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info_text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info_text_->setReadOnly(true);
    frame->addWidget(info_text_, 1);

    // Connected through the poster's receiver, so the buttons go quiet once
    // this object is gone even while root lives on.
    QObject* context = poster_.context();
    QObject::connect(browse, &QPushButton::clicked, context, [this] { browse_path(); });
    QObject::connect(start_btn_, &QPushButton::clicked, context, [this] { start_share(); });
    QObject::connect(stop_btn_, &QPushButton::clicked, context, [this] { stop_share(); });
    QObject::connect(browser_btn_, &QPushButton::clicked, context, [this] { open_browser(); });
    QObject::connect(about_btn_, &QPushButton::clicked, context, [this] { show_about(); });
    QObject::connect(menu_btn_, &QPushButton::clicked, context, [this] { toggle_right_click_menu(); });
}

}  // namespace quillbay
