#pragma once
// The share service: starts and stops one share of a folder on a port, and
// reports every change of state through the status callback. No window code:
// the desktop window and the console mode both drive it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbay {

inline constexpr int DEFAULT_PORT = 5995;

// What a successful start hands back to the caller.
struct StartResult {
    std::string local_url;
    std::vector<std::string> network_urls;
    int port = DEFAULT_PORT;
    std::string folder;
};

struct StartOutcome {
    bool success = false;
    StartResult result;          // valid when success
    std::string failure_reason;  // valid otherwise; carries no prefix
};

// Called on any thread with a message and the running flag; must not wait for
// the GUI thread.
using StatusCallback = std::function<void(const std::string& message, bool running)>;

// Where the service's standard-output messages go (stdout by default).
using OutputSink = std::function<void(const std::string& line)>;

struct FileSharerOptions {
    // Folder shared when the caller names none or one that does not exist.
    std::string default_share_path;
    // Tests stand in for stdout and for the firewall command.
    OutputSink output;
    std::function<void(int port)> allow_firewall_access;
};

class FileSharer {
public:
    FileSharer();
    explicit FileSharer(FileSharerOptions options);
    ~FileSharer();
    FileSharer(const FileSharer&) = delete;
    FileSharer& operator=(const FileSharer&) = delete;

    void set_status_callback(StatusCallback callback);
    // Blocks until the share runs or the start has failed: call it off the
    // GUI thread. path empty or port absent/out of range mean the defaults.
    StartOutcome start(const std::string& path = {}, std::optional<long long> port = std::nullopt);
    // Returns at once; the end of the stop arrives through the callback.
    void stop();
    bool is_running() const;

    // Current share root and port, as settled by the latest start.
    std::string shared_path() const;
    int port() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The computer's IPv4 addresses as dotted texts; never empty.
std::vector<std::string> get_all_local_ips();

}  // namespace quillbay
