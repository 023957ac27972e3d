// Starting and stopping the share from the window, and what the window shows
// of it: the status line, the three share buttons and the info box.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/startup.h"
#include "desktop/dialogs.h"
#include "desktop/file_share_gui.h"
#include "desktop/text_colour.h"

namespace quillbay {
namespace {

using namespace std::chrono_literals;

constexpr auto CLEAR_INFO_DELAY = 1000ms;

std::string access_lines(const StartResult& result) {
    std::string text = "📂 共享路径: " + result.folder + "\n" + "🔌 端口: " + std::to_string(result.port) + "\n" +
                       "💻 本地访问: " + result.local_url + "\n" + "🌐 局域网访问地址:\n";
    for (const auto& url : result.network_urls) text += url + "\n";
    return text;
}

// The start worker: a background thread that never touches the window; it
// holds the service so that a window closed meanwhile leaves it intact.
void start_share_thread(std::shared_ptr<FileSharer> sharer, GuiPoster poster, std::string path, int port,
                        std::function<void(const StartOutcome&)> on_done) {
    std::thread([sharer = std::move(sharer), poster = std::move(poster), path = std::move(path), port,
                 on_done = std::move(on_done)] {
        auto outcome = sharer->start(path, port);
        poster.post([on_done, outcome = std::move(outcome)] { on_done(outcome); });
    }).detach();
}

}  // namespace

void FileShareGUI::start_share() {
    const auto check =
        check_start_fields(path_entry_->text().toStdString(), port_entry_->text().toStdString(), options_.exists);
    if (!check.error.empty()) {
        options_.dialogs->warning("警告", check.error);
        if (check.port_invalid) port_entry_->setText(QString::number(DEFAULT_PORT));
        return;
    }
    // Disabled here rather than by the worker's first task, so that a second
    // press in between cannot start a second share.
    start_btn_->setEnabled(false);
    // The clearing a stop scheduled must not wipe the new share's addresses.
    if (clear_info_timer_) clear_info_timer_->stop();
    start_share_thread(sharer_, poster_, check.folder, check.port, [this](const StartOutcome& outcome) {
        start_result_ = outcome;
        update_ui_after_start(outcome);
    });
}

void FileShareGUI::update_ui_after_start(const StartOutcome& outcome) {
    // The status line is left alone: the service has reported already.
    if (outcome.success) {
        stop_btn_->setEnabled(true);
        browser_btn_->setEnabled(true);
        set_info(access_lines(outcome.result));
        return;
    }
    start_btn_->setEnabled(true);
    set_info("错误: " + outcome.failure_reason);
    options_.dialogs->error("错误", "启动失败: " + outcome.failure_reason);
}

void FileShareGUI::stop_share() {
    if (!options_.dialogs->ask_yes_no("确认", "确定要停止共享吗？")) return;
    start_btn_->setEnabled(false);
    stop_btn_->setEnabled(false);
    browser_btn_->setEnabled(false);
    stop_under_way_ = true;
    sharer_->stop();
    if (!clear_info_timer_) {
        clear_info_timer_ = new QTimer(poster_.context());
        clear_info_timer_->setSingleShot(true);
        QObject::connect(clear_info_timer_, &QTimer::timeout, poster_.context(), [this] { clear_info(); });
    }
    clear_info_timer_->start(CLEAR_INFO_DELAY);
}

void FileShareGUI::clear_info() {
    set_info({});
    // A stop that has not reported its end yet may still hold the port; the
    // start button comes back with that report instead (show_status), so a
    // new start never races the old share's teardown.
    if (!stop_under_way_) start_btn_->setEnabled(true);
}

void FileShareGUI::update_status(const std::string& message, bool running) {
    poster_.post([this, message, running] { show_status(message, running); });
}

void FileShareGUI::show_status(const std::string& message, bool running) {
    status_display_->setText(QString::fromStdString(message));
    // The colour follows the flag, not the text: "正在停止..." comes with the
    // flag set and shows in green.
    set_text_colour(status_display_, running ? "green" : "red");
    if (running) return;
    stop_under_way_ = false;
    start_btn_->setEnabled(true);
    stop_btn_->setEnabled(false);
    browser_btn_->setEnabled(false);
}

void FileShareGUI::set_info(const std::string& text) {
    // Read-only for the user; replacing the content from here is allowed.
    info_text_->setPlainText(QString::fromStdString(text));
}

void FileShareGUI::auto_start_share() {
    // The folder field's current text is the fallback when the folder named
    // on the command line is gone by now.
    const auto fields = settle_startup_fields(command_line(), path_entry_->text().toStdString(), options_.exists);
    path_entry_->setText(QString::fromStdString(fields.path_field));
    if (initial_port_ && *initial_port_ != 0) port_entry_->setText(QString::fromStdString(fields.port_field));
    if (!fields.auto_start_shares) return;
    options_.output(fields.auto_start_notice);
    start_share();
}

}  // namespace quillbay
