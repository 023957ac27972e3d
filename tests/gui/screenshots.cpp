// Renders the windows in their main states to PNG files for the
// documentation. It needs a real X server and real fonts, which the tests do
// not; see docs/screenshots.md for how to run it.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>

#include "desktop/dialogs.h"
#include "desktop/file_share_gui.h"
#include "web/path_text.h"
#include "web/socket.h"

namespace quillbay {
namespace {

// Says yes to every question and shows nothing, so no modal box stops the
// run; the windows show the outcome themselves.
class QuietDialogs : public Dialogs {
public:
    void warning(const std::string&, const std::string&) override {}
    void error(const std::string&, const std::string&) override {}
    void information(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> choose_folder(const std::string&) override { return std::nullopt; }
};

bool wait_for(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }

bool save(QWidget* window, const QString& folder, const char* name) {
    QTest::qWait(200);  // let the window system settle the layout
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool saved = window->grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return saved;
}

// A folder with a Chinese name and a few files, as a user's would look.
std::string demo_folder() {
    const auto folder = path_from_utf8(QDir::temp().filePath(QStringLiteral("Quillbay 演示/照片")).toStdString());
    std::filesystem::create_directories(folder);
    for (const char* name : {"旅行.jpg", "会议记录.docx", "readme.txt"}) {
        std::ofstream(folder / path_from_utf8(name)) << "demo\n";
    }
    return path_to_utf8(folder);
}

// The default port when it is free, so the picture shows what users see.
int port_to_show() {
    for (int port : {DEFAULT_PORT, 45995, 46995}) {
        try {
            listen_tcp("0.0.0.0", static_cast<std::uint16_t>(port), 1);
            return port;
        } catch (const SocketError&) {
        }
    }
    return 47995;
}

}  // namespace
}  // namespace quillbay

int main(int argc, char** argv) {
    using namespace quillbay;
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    FileShareGUIOptions options;
    options.dialogs = std::make_shared<QuietDialogs>();
    options.default_share_path = demo_folder();
    options.open_url = [](const std::string&) {};
    auto* root = new QWidget;
    FileShareGUI gui(root, {}, std::nullopt, false, options);
    root->show();
    bool ok = save(root, out, "main-idle.png");

    const int port = port_to_show();
    gui.port_entry()->setText(QString::number(port));
    gui.start_btn()->click();
    ok = wait_for([&] { return gui.stop_btn()->isEnabled(); }) && save(root, out, "main-running.png") && ok;

    gui.stop_btn()->click();
    ok = wait_for([&] { return gui.start_btn()->isEnabled(); }) && ok;

    // A port some other program holds.
    const Socket taken = listen_tcp("0.0.0.0", 0, 1);
    gui.port_entry()->setText(QString::number(local_port(taken)));
    gui.start_btn()->click();
    ok = wait_for([&] { return gui.start_result() && !gui.start_result()->success; }) &&
         save(root, out, "main-start-failed.png") && ok;

    gui.show_about();
    auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ok = about != nullptr && save(about, out, "about.png") && ok;

    delete root;
    return ok ? 0 : 1;
}
