#pragma once
// The real main window on the offscreen platform, with a real share service,
// answered dialogs, an in-memory registry and a default share folder of its
// own. Shares run on free high ports; requests go to 127.0.0.1 only.
#include <gtest/gtest.h>

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/dialogs.h"
#include "desktop/file_share_gui.h"
#include "desktop/memory_registry.h"
#include "temp_folder.h"

namespace quillbay::testing {

// Processes the GUI thread's events until the condition holds. The limit
// only keeps a broken build from hanging; no outcome depends on it.
bool wait_until(const std::function<bool()>& condition);

// A port from a high range that nothing listens on right now.
std::uint16_t free_port();

// Dialogs that record what they show and answer from a script.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        std::string kind;  // "warning", "error", "information", "question"
        std::string title;
        std::string text;
        bool operator==(const Shown&) const = default;
    };

    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    void information(const std::string& title, const std::string& text) override;
    // Answers with the next scripted answer; a question nobody scripted
    // fails the test and is answered "no".
    bool ask_yes_no(const std::string& title, const std::string& question) override;
    std::optional<std::string> choose_folder(const std::string& title) override;

    std::vector<Shown> shown;
    std::deque<bool> answers;
    std::optional<std::string> chosen_folder;
    std::vector<std::string> chooser_titles;
};

// Holds every start inside the firewall step until opened, so a test can
// look at the window while a start is under way.
class StartGate {
public:
    void close();
    void open();
    // The firewall step of the share service.
    void pass(int port);
    bool wait_until_reached();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

// Set once the share service and everything it started have ended.
class ServiceGone {
public:
    void mark();
    bool wait();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
};

// Whether the start, stop and browser buttons are enabled.
struct ShareButtons {
    bool start = false;
    bool stop = false;
    bool browser = false;
    bool operator==(const ShareButtons&) const = default;
};

class GuiTest : public ::testing::Test {
protected:
    GuiTest();
    void TearDown() override;

    // Builds the window the way the program does, with test stand-ins.
    FileShareGUI& make_gui(std::string initial_path = {}, std::optional<long long> initial_port = std::nullopt,
                           bool auto_start = true);
    // The stand-ins the window gets; tests may change them before make_gui.
    FileShareGUIOptions options;

    // Puts the folder and the port into the fields and presses start;
    // returns once the start has ended.
    void press_start(const std::string& folder, const std::string& port);
    // Starts sharing `share` on a free port, retrying when another program
    // takes the port first. `around` goes before and after the port in the
    // field. Returns the port.
    std::uint16_t start_running(const std::string& around = {});

    std::string status_text() const;
    QColor status_colour() const;
    std::string info() const;
    std::string path_field() const;
    std::string port_field() const;
    ShareButtons buttons() const;
    std::vector<std::string> output_lines() const;

    TempFolder share;         // the folder tests share
    TempFolder default_home;  // stands in for DEFAULT_SHARE_PATH
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<MemoryRegistry> registry = std::make_shared<MemoryRegistry>();
    std::shared_ptr<StartGate> gate = std::make_shared<StartGate>();
    std::vector<std::string> opened_urls;
    QPointer<QWidget> root;
    std::unique_ptr<FileShareGUI> gui;

private:
    bool made_gui_ = false;
    std::shared_ptr<ServiceGone> service_gone_ = std::make_shared<ServiceGone>();
    std::shared_ptr<std::mutex> output_mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> output_ = std::make_shared<std::vector<std::string>>();
};

void PrintTo(const ShareButtons& buttons, std::ostream* out);
void PrintTo(const ScriptedDialogs::Shown& shown, std::ostream* out);

}  // namespace quillbay::testing
