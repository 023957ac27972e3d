#include "desktop/about_window.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "desktop/fonts.h"
#include "desktop/help_text.h"

namespace quillbay {

QPoint about_window_position(QSize screen) {
    return {screen.width() / 2 - ABOUT_WIDTH / 2, screen.height() / 2 - ABOUT_HEIGHT / 2};
}

QDialog* open_about_window(QWidget* owner) {
    // A dialog with a parent is a transient window of it: kept above it and
    // without a task-bar entry. Modality takes the input grab; posted tasks
    // and timers of the main window still run.
    auto* about = new QDialog(owner);
    about->setAttribute(Qt::WA_DeleteOnClose);
    // Escape ends a dialog without a close event; it must go away all the same.
    QObject::connect(about, &QDialog::finished, about, &QObject::deleteLater);
    about->setWindowTitle(QStringLiteral("关于 & 使用说明"));
    about->setWindowModality(Qt::ApplicationModal);
    about->setSizeGripEnabled(true);

    auto* frame = new QVBoxLayout(about);
    frame->setContentsMargins(20, 20, 20, 20);
    frame->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Quillbay - 使用说明"), about);
    heading->setFont(arial_font(14, true));
    heading->setAlignment(Qt::AlignCenter);
    frame->addWidget(heading);
    frame->addSpacing(15);

    auto* text = new QPlainTextEdit(about);
    text->setObjectName(QStringLiteral("help_text"));
    text->setFont(consolas_font(10));
    text->setWordWrapMode(QTextOption::WordWrap);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->setPlainText(QString::fromStdString(help_text()));
    text->setReadOnly(true);
    frame->addWidget(text, 1);
    frame->addSpacing(10);

    auto* close = new QPushButton(QStringLiteral("关闭"), about);
    QObject::connect(close, &QPushButton::clicked, about, &QDialog::close);
    frame->addWidget(close, 0, Qt::AlignHCenter);

    about->resize(ABOUT_WIDTH, ABOUT_HEIGHT);
    const QScreen* screen = owner != nullptr && owner->screen() != nullptr ? owner->screen() : about->screen();
    about->move(about_window_position(screen->geometry().size()));
    about->show();
    return about;
}

}  // namespace quillbay
