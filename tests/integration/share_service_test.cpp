// The share service end to end: a real listener on 0.0.0.0, status messages
// in their order, and stops that never cut off a request in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http_client.h"
#include "share/file_sharer.h"
#include "temp_folder.h"
#include "web/socket.h"

namespace quillbay::testing {
namespace {

// One status callback as received: the message text and the running flag. The defaulted equality
// lets a test compare whole recorded sequences with EXPECT_EQ.
struct Status {
    std::string message;
    bool running;
    bool operator==(const Status&) const = default;
};

// Prints a Status as (message, running), so gtest failure output shows which message or flag
// differed.
std::ostream& operator<<(std::ostream& out, const Status& status) {
    return out << "(" << status.message << ", " << status.running << ")";
}

// Records status messages and standard-output lines from any thread.
class Recorder {
public:
    // Appends under the lock, then notifies after releasing it, so a thread woken in wait_for can
    // take the mutex at once.
    void status(const std::string& message, bool running) {
        {
            std::lock_guard lock(mutex_);
            statuses_.push_back({message, running});
        }
        changed_.notify_all();
    }
    // Output lines get no notification; tests read them with lines() only after the start that
    // wrote them has returned.
    void line(const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
    }
    // Waits until `count` status messages have arrived.
    std::vector<Status> wait_for(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        // Returns whatever has arrived when the time-out passes, even fewer than count, so a
        // missing status fails the caller's .at() or comparison instead of hanging the test.
        changed_.wait_for(lock, timeout, [&] { return statuses_.size() >= count; });
        return statuses_;
    }
    // Returns a copy taken under the lock, so callers can inspect it while callbacks keep
    // appending.
    std::vector<Status> statuses() {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Status> statuses_;
    std::vector<std::string> lines_;
};

// Binds port 0 on all interfaces so the system picks an unused port, and returns its number; the
// probe exists only inside this function, leaving the number for the sharer to bind.
int free_port() {
    Socket probe = listen_tcp("0.0.0.0", 0, 1);
    return local_port(probe);
}

// Each test gets fresh folders, a recorder and a sharer. sharer_ is declared last, so downloads_
// and record_ are already built when options() runs in its initializer, and they outlive the
// callbacks that capture record_.
class ShareService : public ::testing::Test {
protected:
    ShareService() : sharer_(options()) {
        sharer_.set_status_callback([this](const std::string& message, bool running) { record_.status(message, running); });
    }
    // The default share path names a Downloads folder inside downloads_ that does not exist yet,
    // so falling back to it fails until a test creates it. The firewall hook does nothing.
    FileSharerOptions options() {
        FileSharerOptions given;
        given.default_share_path = (downloads_.path() / "Downloads").string();
        given.output = [this](const std::string& text) { record_.line(text); };
        given.allow_firewall_access = [](int) {};
        return given;
    }
    // The exact running status the sharer reports for a port, built here so tests can compare
    // whole Status lists.
    std::string running_message(int port) { return "运行中 (端口 " + std::to_string(port) + ")"; }

    TempFolder downloads_;
    TempFolder share_;
    Recorder record_;
    FileSharer sharer_;
};

TEST_F(ShareService, StartServesThenStopReportsAndRefuses) {
    share_.write("hello.txt", "hi");
    const int port = free_port();
    // A start with an existing folder and a free port succeeds, echoes the port and folder back
    // unchanged, and sends one running status.
    const auto outcome = sharer_.start(share_.text(), port);
    ASSERT_TRUE(outcome.success) << outcome.failure_reason;
    EXPECT_EQ(outcome.result.port, port);
    EXPECT_EQ(outcome.result.folder, share_.text());
    EXPECT_EQ(outcome.result.local_url, "http://localhost:" + std::to_string(port));
    ASSERT_FALSE(outcome.result.network_urls.empty());
    // Each network address must be an http URL ending in the chosen port; which addresses appear
    // depends on the machine, so only their form is checked.
    for (const auto& url : outcome.result.network_urls) {
        EXPECT_EQ(url.rfind("http://", 0), 0u);
        EXPECT_EQ(url.substr(url.rfind(':')), ":" + std::to_string(port));
    }
    EXPECT_EQ(record_.statuses(), (std::vector<Status>{{running_message(port), true}}));
    EXPECT_TRUE(sharer_.is_running());

    const auto page = get(static_cast<std::uint16_t>(port), "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("hello.txt"), std::string::npos);

    sharer_.stop();
    // "Stopping" is sent on the caller's thread, before stop returns.
    EXPECT_EQ(record_.statuses().at(1), (Status{"正在停止...", true}));
    // The stopped status may arrive after stop returns, so the test waits for a third status;
    // after it, the port must refuse connections.
    EXPECT_EQ(record_.wait_for(3).at(2), (Status{"已停止", false}));
    EXPECT_FALSE(sharer_.is_running());
    EXPECT_THROW(connect_tcp("127.0.0.1", static_cast<std::uint16_t>(port), 2s), SocketError);
}

TEST_F(ShareService, FolderAndPortFallBackToTheDefaults) {
    struct Case {
        std::string path;
        std::optional<long long> port;
        std::string expected_path;
        int expected_port;
    };
    const std::string fallback = (downloads_.path() / "Downloads").string();  // does not exist
    // Ports of none, 0, -1 and 65536 fall back to 5995 while 1 and 65535 are kept. A missing or
    // empty folder falls back to the default path, which is itself missing, so every start fails
    // naming that path.
    const Case cases[] = {
        {"", std::nullopt, fallback, 5995},
        {share_.text() + "/missing", 0, fallback, 5995},
        {share_.text() + "/missing", -1, fallback, 5995},
        {share_.text() + "/missing", 65536, fallback, 5995},
        {share_.text() + "/missing", 1, fallback, 1},
        {share_.text() + "/missing", 65535, fallback, 65535},
    };
    for (const auto& c : cases) {
        const auto outcome = sharer_.start(c.path, c.port);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.failure_reason, "路径不存在: " + c.expected_path);
        // Even a failed start leaves the chosen path and port recorded in the sharer.
        EXPECT_EQ(sharer_.shared_path(), c.expected_path);
        EXPECT_EQ(sharer_.port(), c.expected_port);
        EXPECT_EQ(record_.statuses().back(), (Status{"路径不存在: " + c.expected_path, false}));
    }
    // These failures are reported only through the status callback; nothing goes to the output.
    EXPECT_TRUE(record_.lines().empty());

    // Once the default folder exists, a missing folder shares it silently.
    downloads_.make_folder("Downloads");
    const int port = free_port();
    const auto outcome = sharer_.start(share_.text() + "/missing", port);
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(outcome.result.folder, fallback);
    sharer_.stop();
    // Waits for one status beyond those already seen: stopping is recorded before stop returns, so
    // the next one is stopped.
    record_.wait_for(record_.statuses().size() + 1);
}

TEST_F(ShareService, AFileSharesTheFolderThatHoldsIt) {
    share_.write("doc.txt", "x");
    const int port = free_port();
    const auto outcome = sharer_.start(share_.text() + "/doc.txt", port);
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(outcome.result.folder, share_.text());
    // Sharing a file switches to its folder and says so on the output exactly once.
    EXPECT_EQ(record_.lines(),
              (std::vector<std::string>{"注意：共享的是文件所在目录，路径已自动调整为: " + share_.text()}));
    sharer_.stop();
    // Three statuses: running, stopping, stopped.
    record_.wait_for(3);
}

TEST_F(ShareService, RelativeFolderStaysRelative) {
    share_.make_folder("inner");
    share_.write("note.txt", "x");
    const auto previous = std::filesystem::current_path();
    // The working folder is process-wide, so it is set back once the test is done.
    std::filesystem::current_path(share_.path());
    const int port = free_port();
    const auto relative = sharer_.start("inner", port);
    ASSERT_TRUE(relative.success);
    // A relative folder is reported as given, not as an absolute path.
    EXPECT_EQ(relative.result.folder, "inner");
    sharer_.stop();
    record_.wait_for(3);
    // A bare file name shares the working folder.
    const auto bare = sharer_.start("note.txt", free_port());
    ASSERT_TRUE(bare.success);
    // A bare file name's folder is reported as "." rather than as the absolute working folder.
    EXPECT_EQ(bare.result.folder, ".");
    sharer_.stop();
    record_.wait_for(6);
    std::filesystem::current_path(previous);
}

TEST_F(ShareService, PortTakenFailsCleanlyAndAnotherPortWorks) {
    // holder keeps listening on the port for the whole test, so the sharer's bind there has to
    // fail.
    Socket holder = listen_tcp("0.0.0.0", 0, 1);
    const int taken = local_port(holder);
    const auto failed = sharer_.start(share_.text(), taken);
    ASSERT_FALSE(failed.success);
    EXPECT_FALSE(failed.failure_reason.empty());
    // The reason carries no start-failed prefix of its own; the status message adds it once.
    EXPECT_EQ(failed.failure_reason.find("启动失败"), std::string::npos);
    EXPECT_EQ(record_.statuses(), (std::vector<Status>{{"启动失败: " + failed.failure_reason, false}}));
    EXPECT_FALSE(sharer_.is_running());

    const int port = free_port();
    ASSERT_TRUE(sharer_.start(share_.text(), port).success);
    sharer_.stop();
    // Four statuses: the failed start, then running, stopping and stopped of the second start.
    EXPECT_EQ(record_.wait_for(4).back(), (Status{"已停止", false}));
}

// Stopping a sharer that never started still sends a stopped status once per call, with no
// stopping message before it.
TEST_F(ShareService, StopWhenStoppedReportsEveryTime) {
    sharer_.stop();
    sharer_.stop();
    EXPECT_EQ(record_.statuses(), (std::vector<Status>{{"已停止", false}, {"已停止", false}}));
}

TEST_F(ShareService, StopLetsARequestInFlightFinish) {
    // Larger than the socket buffers, so the response is still being sent
    // while the stop runs.
    const std::string content(16 * 1024 * 1024, 'q');
    share_.write("big.bin", content);
    const int port = free_port();
    ASSERT_TRUE(sharer_.start(share_.text(), port).success);

    Socket client = connect_tcp("127.0.0.1", static_cast<std::uint16_t>(port), 5s);
    client.send_all("GET /download?file=big.bin HTTP/1.0\r\n\r\n", 5s);
    char buffer[65536];
    std::string received;
    // Reads one chunk before the stop, so the download is known to be under way in the server.
    received.append(buffer, client.receive_some(buffer, sizeof buffer, Clock::now() + 5s));

    sharer_.stop();
    EXPECT_EQ(record_.wait_for(3).at(2), (Status{"已停止", false}));
    // The listener is already gone while the download is still being sent.
    EXPECT_THROW(connect_tcp("127.0.0.1", static_cast<std::uint16_t>(port), 2s), SocketError);

    // Reads until the server closes; a return of 0 marks the end, and all 16 MiB must have
    // arrived.
    while (true) {
        const auto count = client.receive_some(buffer, sizeof buffer, Clock::now() + 10s);
        if (count == 0) break;
        received.append(buffer, count);
    }
    const auto response = parse_response(received);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), content.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 16 MiB strings.
    EXPECT_TRUE(response.body == content);
}

TEST_F(ShareService, RestartOnTheSamePortRightAfterAStop) {
    const int port = free_port();
    ASSERT_TRUE(sharer_.start(share_.text(), port).success);
    sharer_.stop();
    record_.wait_for(3);
    // Right after the stopped status, the same port must be free to bind again.
    const auto again = sharer_.start(share_.text(), port);
    ASSERT_TRUE(again.success) << again.failure_reason;
    EXPECT_EQ(get(static_cast<std::uint16_t>(port), "/").status, 200);
    sharer_.stop();
    record_.wait_for(6);
}

TEST_F(ShareService, StartDuringAStopKeepsTheNewShareRunning) {
    const int port = free_port();
    ASSERT_TRUE(sharer_.start(share_.text(), port).success);
    sharer_.stop();
    // No wait: the start comes while the stop is still under way.
    const auto again = sharer_.start(share_.text(), port);
    ASSERT_TRUE(again.success) << again.failure_reason;
    // When start returns, the first share's stopped status is already recorded ahead of the new
    // running status, so the old stop has ended before the new share reports running.
    EXPECT_EQ(record_.statuses(), (std::vector<Status>{{running_message(port), true},
                                                        {"正在停止...", true},
                                                        {"已停止", false},
                                                        {running_message(port), true}}));
    EXPECT_TRUE(sharer_.is_running());
    EXPECT_EQ(get(static_cast<std::uint16_t>(port), "/").status, 200);

    // A second stop ends the second share, with messages of its own.
    sharer_.stop();
    // Index 5: after the four statuses above come this stop's stopping and stopped messages.
    EXPECT_EQ(record_.wait_for(6).at(5), (Status{"已停止", false}));
}

TEST_F(ShareService, StopTwiceEndsWithTwoReports) {
    ASSERT_TRUE(sharer_.start(share_.text(), free_port()).success);
    sharer_.stop();
    sharer_.stop();
    // The first stop may already be over when the second comes (then the
    // second reports at once), or still under way (then both run to their
    // end). Either way each "stopping" comes before a "stopped", and both
    // stops end with "stopped".
    std::vector<Status> statuses;
    // wait_for(4) can return before the fifth status of the both-under-way order arrives, so the
    // loop polls, 100 ms apart for up to 100 rounds, until two stopped statuses are counted.
    for (int i = 0; i < 100; ++i) {
        statuses = record_.wait_for(4);
        if (std::count(statuses.begin(), statuses.end(), Status{"已停止", false}) == 2) break;
        std::this_thread::sleep_for(100ms);
    }
    const std::vector<Status> after_first_done = {
        {"正在停止...", true}, {"已停止", false}, {"已停止", false}};
    const std::vector<Status> both_under_way = {
        {"正在停止...", true}, {"正在停止...", true}, {"已停止", false}, {"已停止", false}};
    // Drops the first status, the running message from start, and compares the rest with the two
    // allowed orders.
    const std::vector<Status> tail(statuses.begin() + 1, statuses.end());
    EXPECT_TRUE(tail == after_first_done || tail == both_under_way) << ::testing::PrintToString(statuses);
    EXPECT_FALSE(sharer_.is_running());
}

}  // namespace
}  // namespace quillbay::testing
