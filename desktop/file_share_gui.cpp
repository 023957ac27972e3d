#include "desktop/file_share_gui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <thread>

#include "app/output.h"
#include "app/startup.h"
#include "desktop/about_window.h"
#include "desktop/context_menu_entries.h"
#include "desktop/dialogs.h"
#include "desktop/registry_access.h"
#include "desktop/window_icon.h"
#include "share/default_paths.h"
#include "web/path_text.h"

namespace quillbay {
namespace {

using namespace std::chrono_literals;

constexpr auto AUTO_START_DELAY = 100ms;
constexpr auto CLOSING_WAIT = 500ms;

// Turns the window manager's close request into a call, and keeps the
// window open: the callee decides whether and when it goes.
class CloseRequestFilter : public QObject {
public:
    CloseRequestFilter(QObject* parent, std::function<void()> on_close)
        : QObject(parent), on_close_(std::move(on_close)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        event->ignore();
        on_close_();
        return true;
    }

private:
    std::function<void()> on_close_;
};

FileShareGUIOptions with_defaults(FileShareGUIOptions options, QWidget* root) {
    if (!options.dialogs) options.dialogs = make_qt_dialogs(root);
    if (!options.registry) options.registry = make_system_registry();
    if (!options.self_exe_path) {
        options.self_exe_path = [] {
            return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString();
        };
    }
    if (!options.open_url) {
        options.open_url = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    }
    if (options.default_share_path.empty()) options.default_share_path = default_share_path();
    if (!options.exists) options.exists = path_text_exists;
    if (!options.output) options.output = print_line;
    return options;
}

std::shared_ptr<FileSharer> make_sharer(const FileShareGUIOptions& options) {
    FileSharerOptions sharer;
    sharer.default_share_path = options.default_share_path;
    sharer.output = options.output;
    sharer.allow_firewall_access = options.allow_firewall_access;
    return std::make_shared<FileSharer>(std::move(sharer));
}

}  // namespace

FileShareGUI::FileShareGUI(QWidget* root, std::string initial_path, std::optional<long long> initial_port,
                           bool auto_start, FileShareGUIOptions options)
    : root_(root),
      options_(with_defaults(std::move(options), root)),
      initial_path_(std::move(initial_path)),
      initial_port_(initial_port),
      auto_start_(auto_start),
      poster_(root) {
    root_->setWindowTitle(QStringLiteral("Quillbay"));
    root_->resize(600, 420);

    set_window_icon();

    sharer_ = make_sharer(options_);
    // The callback may outlive this object (a start worker keeps the service
    // alive), so it holds only the poster; the task it posts runs only while
    // the window is still there.
    sharer_->set_status_callback([poster = poster_, this](const std::string& message, bool running) {
        poster.post([this, message, running] { show_status(message, running); });
    });

    menu_entries_ = std::make_unique<ContextMenuEntries>(options_.registry, reg_key_name_);

    create_widgets();
    update_menu_btn_text();

    root_->installEventFilter(new CloseRequestFilter(poster_.context(), [this] { on_closing(); }));

    if (settle_startup_fields(command_line(), options_.default_share_path, options_.exists).auto_start_runs) {
        auto_start_timer_ = new QTimer(poster_.context());
        auto_start_timer_->setSingleShot(true);
        QObject::connect(auto_start_timer_, &QTimer::timeout, poster_.context(), [this] { auto_start_share(); });
        auto_start_timer_->start(AUTO_START_DELAY);
    }
}

FileShareGUI::~FileShareGUI() {
    // Drops pending tasks and timers, and unhooks the buttons and the close
    // request, whether or not root is still there.
    poster_.close();
}

ParsedArguments FileShareGUI::command_line() const {
    ParsedArguments parsed;
    parsed.initial_path = initial_path_;
    parsed.initial_port = initial_port_;
    parsed.auto_start = auto_start_;
    return parsed;
}

bool FileShareGUI::auto_start_pending() const { return auto_start_timer_ && auto_start_timer_->isActive(); }

void FileShareGUI::set_window_icon() {
    // Any failure leaves the toolkit's default icon, without a message.
    const QImage image = embedded_icon_image();
    if (image.isNull()) return;
    const QIcon icon(QPixmap::fromImage(image));
    root_->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void FileShareGUI::browse_path() {
    if (const auto folder = options_.dialogs->choose_folder("选择共享文件夹")) {
        path_entry_->setText(QString::fromStdString(*folder));
    }
}

void FileShareGUI::open_browser() {
    if (start_result_ && start_result_->success) {
        options_.open_url(start_result_->result.local_url);
        return;
    }
    // The port is read without a range test; blanks around it do not count.
    const auto port = parse_port_value(port_entry_->text().toStdString());
    options_.open_url("http://localhost:" + std::to_string(port ? *port : DEFAULT_PORT));
}

void FileShareGUI::show_about() { open_about_window(root_); }

void FileShareGUI::on_closing() {
    if (sharer_->is_running()) {
        if (!options_.dialogs->ask_yes_no("确认", "共享服务正在运行，确定要退出吗？")) return;
        sharer_->stop();
        // Gives the stop a moment to close the listener before the process
        // ends and takes every background thread with it.
        std::this_thread::sleep_for(CLOSING_WAIT);
    }
    root_->deleteLater();
}

}  // namespace quillbay
