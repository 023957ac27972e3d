/*
 * Implements the dialog interface with Qt's static modal boxes and folder chooser, each opened
 * over the widget given at creation. UTF-8 text becomes QString on the way in, and the chosen
 * folder goes back to UTF-8. The factory returns shared ownership, matching the shared_ptr field
 * in the window's options.
 */
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "desktop/dialogs.h"

namespace quillbay {
namespace {

QString text_of(const std::string& utf8) { return QString::fromStdString(utf8); }

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}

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
    std::optional<std::string> choose_folder(const std::string& title) override {
        const QString folder = QFileDialog::getExistingDirectory(parent_, text_of(title));
        // getExistingDirectory returns an empty string when the user cancels, so an empty result
        // becomes nullopt rather than an empty path.
        if (folder.isEmpty()) return std::nullopt;
        return folder.toStdString();
    }

private:
    // The window may be gone by the time a late box opens; it then has no owner.
    QPointer<QWidget> parent_;
};

}  // namespace

std::shared_ptr<Dialogs> make_qt_dialogs(QWidget* parent) { return std::make_shared<QtDialogs>(parent); }

}  // namespace quillbay
