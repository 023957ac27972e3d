#pragma once
// The main window: folder and port fields, start / stop / browser / About /
// context-menu buttons, the coloured status line and the access information
// of the running share. It furnishes a top-level widget it does not own and
// drives the one share service of the program's life.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "app/command_line.h"
#include "desktop/gui_poster.h"
#include "share/file_sharer.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace quillbay {

class ContextMenuEntries;
class Dialogs;
class RegistryAccess;

#ifdef _WIN32
inline constexpr bool CONTEXT_MENU_SUPPORTED = true;
#else
inline constexpr bool CONTEXT_MENU_SUPPORTED = false;
#endif

// What the window takes from the system. The program leaves every field
// unset; tests stand in for each.
struct FileShareGUIOptions {
    std::shared_ptr<Dialogs> dialogs;          // the toolkit's modal boxes on root
    std::shared_ptr<RegistryAccess> registry;  // the system's registry
    bool context_menu_supported = CONTEXT_MENU_SUPPORTED;
    std::function<std::string()> self_exe_path;            // the running executable
    std::function<void(const std::string& url)> open_url;  // the default web browser
    std::string default_share_path;                        // DEFAULT_SHARE_PATH
    PathExists exists;                                     // the file system
    LineSink output;                                       // standard output
    std::function<void(int port)> allow_firewall_access;   // the real firewall step
};

class FileShareGUI {
public:
    FileShareGUI(QWidget* root, std::string initial_path = {}, std::optional<long long> initial_port = std::nullopt,
                 bool auto_start = true, FileShareGUIOptions options = {});
    ~FileShareGUI();
    FileShareGUI(const FileShareGUI&) = delete;
    FileShareGUI& operator=(const FileShareGUI&) = delete;

    // Button actions and timers, GUI thread.
    void browse_path();
    void start_share();
    void stop_share();
    void clear_info();
    void open_browser();
    void show_about();
    void on_closing();
    void auto_start_share();

    // The share service's status callback; any thread.
    void update_status(const std::string& message, bool running);

    // Folder context-menu entries.
    std::string get_self_exe_path() const;
    bool check_menu_exists() const;
    void update_menu_btn_text();
    void toggle_right_click_menu();
    void add_to_right_click_menu();
    void remove_from_right_click_menu();

    // Widgets, for tests and for pictures of the window.
    QLineEdit* path_entry() const { return path_entry_; }
    QLineEdit* port_entry() const { return port_entry_; }
    QPushButton* start_btn() const { return start_btn_; }
    QPushButton* stop_btn() const { return stop_btn_; }
    QPushButton* browser_btn() const { return browser_btn_; }
    QPushButton* about_btn() const { return about_btn_; }
    QPushButton* menu_btn() const { return menu_btn_; }
    QLabel* status_display() const { return status_display_; }
    QPlainTextEdit* info_text() const { return info_text_; }

    // What the last start returned; empty until a start has ended.
    const std::optional<StartOutcome>& start_result() const { return start_result_; }
    bool auto_start_pending() const;

private:
    void set_window_icon();
    void create_widgets();
    void update_ui_after_start(const StartOutcome& outcome);
    void show_status(const std::string& message, bool running);
    void set_info(const std::string& text);
    ParsedArguments command_line() const;

    QWidget* root_;
    FileShareGUIOptions options_;
    std::shared_ptr<FileSharer> sharer_;  // shared with start workers still under way
    std::optional<StartOutcome> start_result_;
    std::string initial_path_;
    std::optional<long long> initial_port_;
    bool auto_start_;
    std::string reg_key_name_ = "Quillbay";
    std::unique_ptr<ContextMenuEntries> menu_entries_;

    // Tasks from other threads, timers and the close request all go through
    // the poster's receiver, which dies with root (or with this object).
    GuiPoster poster_;
    QPointer<QTimer> auto_start_timer_;
    QPointer<QTimer> clear_info_timer_;
    // Set from a confirmed stop until the service reports it has ended.
    bool stop_under_way_ = false;

    QLineEdit* path_entry_ = nullptr;
    QLineEdit* port_entry_ = nullptr;
    QPushButton* start_btn_ = nullptr;
    QPushButton* stop_btn_ = nullptr;
    QPushButton* browser_btn_ = nullptr;
    QPushButton* about_btn_ = nullptr;
    QPushButton* menu_btn_ = nullptr;
    QLabel* status_display_ = nullptr;
    QPlainTextEdit* info_text_ = nullptr;
};

}  // namespace quillbay
