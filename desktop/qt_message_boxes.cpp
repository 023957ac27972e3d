/*
 * Puts the same four message boxes as the dialogs implementation over Qt's static QMessageBox
 * calls, with no folder chooser. The factory hands the caller sole ownership through a unique_ptr.
 */
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "desktop/message_boxes.h"

namespace quillbay {
namespace {

QString text_of(const std::string& utf8) { return QString::fromStdString(utf8); }

class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}

    void warning(const std::string& title, const std::string& text) override {
        QMessageBox::warning(parent_, text_of(title), text_of(text));
    }
    void error(const std::string& title, const std::string& text) override {
        QMessageBox::critical(parent_, text_of(title), text_of(text));
    }
    void information(const std::string& title, const std::string& text) override {
        QMessageBox::information(parent_, text_of(title), text_of(text));
    }
    bool ask_yes_no(const std::string& title, const std::string& question) override {
        // Only a Yes click returns true; any other answer gives false.
        return QMessageBox::question(parent_, text_of(title), text_of(question),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

private:
    // A QPointer reads null once its widget is destroyed, so a box opened after the window is gone
    // shows without an owner instead of on a deleted parent.
    QPointer<QWidget> parent_;
};

}  // namespace

std::unique_ptr<MessageBoxes> make_qt_message_boxes(QWidget* parent) {
    return std::make_unique<QtMessageBoxes>(parent);
}

}  // namespace quillbay
