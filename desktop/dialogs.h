#pragma once
// The window's modal dialogs behind an interface, so tests answer them
// instead of blocking on a modal loop.
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace quillbay {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& question) = 0;
    // The chosen folder's path, nothing when the user cancels.
    virtual std::optional<std::string> choose_folder(const std::string& title) = 0;
};

// The toolkit's modal boxes and folder chooser, owned by parent; each call
// waits for the user's answer.
std::shared_ptr<Dialogs> make_qt_dialogs(QWidget* parent);

}  // namespace quillbay
