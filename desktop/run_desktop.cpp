#include "desktop/run_desktop.h"

#include <QApplication>
#include <QWidget>

#include "desktop/file_share_gui.h"

namespace quillbay {

int run_desktop(int& argc, char** argv, const ParsedArguments& parsed) {
    QApplication app(argc, argv);
    // The main window's destruction ends the program, not the closing of
    // whichever window happens to be last (the About window, a message box).
    QApplication::setQuitOnLastWindowClosed(false);

    auto* root = new QWidget;
    QObject::connect(root, &QObject::destroyed, &app, &QCoreApplication::quit);
    FileShareGUI gui(root, parsed.initial_path.value_or(std::string()), parsed.initial_port, parsed.auto_start);
    root->show();
    return QApplication::exec();
}

}  // namespace quillbay
