#include "gui_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <ostream>
#include <random>

#include "web/socket.h"

namespace quillbay::testing {
namespace {

using namespace std::chrono_literals;

// Long enough for any start or stop of the share service (its own watchdog
// gives up after 5 s); only a hang ever reaches it.
constexpr auto HANG_LIMIT = 30s;

// One QApplication for the whole test binary, on the offscreen platform even
// when a display happens to be set.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "gui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Marks the service gone when the last copy of the firewall step that holds
// it is destroyed: the window's options and the service's own state.
class GoneMarker {
public:
    explicit GoneMarker(std::shared_ptr<ServiceGone> gone) : gone_(std::move(gone)) {}
    ~GoneMarker() { gone_->mark(); }
    GoneMarker(const GoneMarker&) = delete;
    GoneMarker& operator=(const GoneMarker&) = delete;

private:
    std::shared_ptr<ServiceGone> gone_;
};

}  // namespace

bool wait_until(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, static_cast<int>(std::chrono::milliseconds(HANG_LIMIT).count()));
}

std::uint16_t free_port() {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> high(42000, 58999);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = static_cast<std::uint16_t>(high(random));
        try {
            listen_tcp("0.0.0.0", port, 1);  // closed again at once
            return port;
        } catch (const SocketError&) {
        }
    }
    ADD_FAILURE() << "no free port in the high range";
    return 0;
}

void ScriptedDialogs::warning(const std::string& title, const std::string& text) {
    shown.push_back({"warning", title, text});
}

void ScriptedDialogs::error(const std::string& title, const std::string& text) {
    shown.push_back({"error", title, text});
}

void ScriptedDialogs::information(const std::string& title, const std::string& text) {
    shown.push_back({"information", title, text});
}

bool ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& question) {
    shown.push_back({"question", title, question});
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << question;
        return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::choose_folder(const std::string& title) {
    chooser_titles.push_back(title);
    return chosen_folder;
}

void StartGate::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

void StartGate::open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

void StartGate::pass(int) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    // Bounded, so that a start run on the GUI thread by mistake fails the
    // test instead of hanging it.
    changed_.wait_for(lock, HANG_LIMIT, [&] { return open_; });
    --waiting_;
}

bool StartGate::wait_until_reached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, HANG_LIMIT, [&] { return waiting_ > 0; });
}

void ServiceGone::mark() {
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    changed_.notify_all();
}

bool ServiceGone::wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, HANG_LIMIT, [&] { return gone_; });
}

GuiTest::GuiTest() {
    options.dialogs = dialogs;
    options.registry = registry;
    options.context_menu_supported = true;
    options.self_exe_path = [] { return std::string("C:\\Program Files\\Quillbay\\Quillbay.exe"); };
    options.open_url = [this](const std::string& url) { opened_urls.push_back(url); };
    options.default_share_path = default_home.text();
    options.output = [mutex = output_mutex_, lines = output_](const std::string& line) {
        std::lock_guard lock(*mutex);
        lines->push_back(line);
    };
    options.allow_firewall_access = [gate = gate, marker = std::make_shared<GoneMarker>(service_gone_)](int port) {
        gate->pass(port);
    };
}

FileShareGUI& GuiTest::make_gui(std::string initial_path, std::optional<long long> initial_port, bool auto_start) {
    made_gui_ = true;
    root = new QWidget;
    // The window takes the only copy of the stand-ins, so that the marker
    // in them goes when the window and its service have gone.
    gui = std::make_unique<FileShareGUI>(root, std::move(initial_path), initial_port, auto_start, std::move(options));
    options = {};
    root->show();
    return *gui;
}

void GuiTest::TearDown() {
    gui.reset();
    delete root.data();
    // A start or stop still under way ends on its own threads; wait for it so
    // that no share outlives its test.
    if (made_gui_) {
        EXPECT_TRUE(service_gone_->wait());
    }
}

void GuiTest::press_start(const std::string& folder, const std::string& port) {
    gui->path_entry()->setText(QString::fromStdString(folder));
    gui->port_entry()->setText(QString::fromStdString(port));
    QTest::mouseClick(gui->start_btn(), Qt::LeftButton);
    // Over once the start button is back (refused or failed) or the share
    // runs (stop enabled).
    EXPECT_TRUE(wait_until([&] { return buttons().start || buttons().stop; }));
}

std::uint16_t GuiTest::start_running(const std::string& around) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto port = free_port();
        press_start(share.text(), around + std::to_string(port) + around);
        if (gui->start_result() && gui->start_result()->success) return port;
        // Another program took the port in between: try the next one.
        dialogs->shown.clear();
    }
    ADD_FAILURE() << "the share did not start";
    return 0;
}

std::string GuiTest::status_text() const { return gui->status_display()->text().toStdString(); }

QColor GuiTest::status_colour() const { return gui->status_display()->palette().color(QPalette::WindowText); }

std::string GuiTest::info() const { return gui->info_text()->toPlainText().toStdString(); }

std::string GuiTest::path_field() const { return gui->path_entry()->text().toStdString(); }

std::string GuiTest::port_field() const { return gui->port_entry()->text().toStdString(); }

ShareButtons GuiTest::buttons() const {
    return {gui->start_btn()->isEnabled(), gui->stop_btn()->isEnabled(), gui->browser_btn()->isEnabled()};
}

std::vector<std::string> GuiTest::output_lines() const {
    std::lock_guard lock(*output_mutex_);
    return *output_;
}

void PrintTo(const ShareButtons& buttons, std::ostream* out) {
    *out << "{start " << buttons.start << ", stop " << buttons.stop << ", browser " << buttons.browser << "}";
}

void PrintTo(const ScriptedDialogs::Shown& shown, std::ostream* out) {
    *out << "{" << shown.kind << ", \"" << shown.title << "\", \"" << shown.text << "\"}";
}

}  // namespace quillbay::testing
