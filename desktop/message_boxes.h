#pragma once
// The window's modal message boxes behind an interface, so tests answer them
// instead of blocking on a modal loop.
#include <memory>
#include <string>

class QWidget;

namespace quillbay {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& question) = 0;
};

// Qt's modal boxes, owned by parent; each call waits for the user's answer.
std::unique_ptr<MessageBoxes> make_qt_message_boxes(QWidget* parent);

}  // namespace quillbay
