/*
 * Runs the share without a window. It settles the start-up fields as the window would, refuses to
 * start on a missing named path or a bad field, starts a FileSharer, prints its access addresses,
 * then blocks until a termination request. The status callback and the final wait share a mutex
 * and a flag, so the stop waits for the sharer's not-running message without racing it.
 */
#include "console_mode.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "output.h"
#include "share/default_paths.h"
#include "share/file_sharer.h"
#include "startup.h"
#include "termination_signal.h"
#include "web/path_text.h"

namespace quillbay {
namespace {

using namespace std::chrono_literals;

// Longer than the stop watcher's own limit, so the final message is in.
constexpr auto FINAL_MESSAGE_WAIT = 8s;

// The network URLs follow their heading one per line; an empty list leaves the heading alone.
std::vector<std::string> access_lines(const StartResult& result) {
    std::vector<std::string> lines = {
        "📂 共享路径: " + result.folder,
        "🔌 端口: " + std::to_string(result.port),
        "💻 本地访问: " + result.local_url,
        "🌐 局域网访问地址:",
    };
    lines.insert(lines.end(), result.network_urls.begin(), result.network_urls.end());
    return lines;
}

}  // namespace

int run_console_mode(const ParsedArguments& parsed) {
    // Before any thread exists, so that every thread inherits the blocked
    // signals and only the wait below takes them.
    TerminationSignal termination;

    const auto fields = settle_startup_fields(parsed, default_share_path(), path_text_exists);
    if (fields.auto_start_shares) print_line(fields.auto_start_notice);
    if (parsed.named_missing_path) {
        print_error_line(INVALID_PATH_WARNING);
        // A named folder that does not exist ends console mode here with status 2 instead of
        // sharing a default folder.
        return 2;
    }
    const auto check = check_start_fields(fields.path_field, fields.port_field, path_text_exists);
    if (!check.error.empty()) {
        print_error_line(check.error);
        return 2;
    }

    std::mutex mutex;
    std::condition_variable stopped;
    bool stop_reported = false;
    FileSharer sharer;
    sharer.set_status_callback([&](const std::string& message, bool running) {
        print_line(message);
        if (!running) {
            std::lock_guard lock(mutex);
            stop_reported = true;
        }
        stopped.notify_all();
    });

    const auto outcome = sharer.start(check.folder, check.port);
    // Exit status 1 means the fields passed their checks but the start itself failed.
    if (!outcome.success) return 1;
    for (const auto& line : access_lines(outcome.result)) print_line(line);

    termination.wait();
    {
        std::lock_guard lock(mutex);
        // Cleared so that only a not-running report made after the request can end the wait below.
        stop_reported = false;
    }
    sharer.stop();
    std::unique_lock lock(mutex);
    // Returns 0 whether the final message came or the wait timed out.
    stopped.wait_for(lock, FINAL_MESSAGE_WAIT, [&] { return stop_reported; });
    return 0;
}

}  // namespace quillbay
