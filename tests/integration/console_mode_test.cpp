// The real program without a display: what it prints, what it serves, and
// how it ends.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "http_client.h"
#include "temp_folder.h"
#include "web/socket.h"

namespace quillbay::testing {
namespace {

// How the program is started: without a display unless a toolkit platform is
// named, and from the build unless another copy is named.
struct Launch {
    std::string qt_platform;
    std::string binary = QUILLBAY_BINARY;
};

// The program under test; its standard output and standard error are
// collected in files of a temporary folder.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const TempFolder& scratch, const Launch& launch = {})
        : out_(scratch.path() / "stdout.txt"), err_(scratch.path() / "stderr.txt") {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::FILE* out = std::freopen(out_.c_str(), "w", stdout);
            std::FILE* err = std::freopen(err_.c_str(), "w", stderr);
            if (!out || !err) ::_exit(126);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            if (!launch.qt_platform.empty()) ::setenv("QT_QPA_PLATFORM", launch.qt_platform.c_str(), 1);
            ::setenv("HOME", scratch.path().c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(launch.binary.c_str())};
            for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(launch.binary.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Waits until standard output holds `text`.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (read(out_).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    void signal(int number) { ::kill(pid_, number); }
    // The exit status, or -1 when the program did not end in time.
    int wait_for_exit(std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    std::string out() const { return read(out_); }
    std::string err() const { return read(err_); }

private:
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

int free_port() {
    Socket probe = listen_tcp("0.0.0.0", 0, 1);
    return local_port(probe);
}

TEST(ConsoleMode, SharesPrintsAddressesAndStopsOnSignal) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        TempFolder scratch;
        TempFolder share;
        share.write("photo.jpg", "jpeg");
        const auto port = std::to_string(free_port());
        Program program({"-p", port, share.text()}, scratch);
        ASSERT_TRUE(program.wait_for_output("🌐 局域网访问地址:\n")) << program.out() << program.err();
        EXPECT_EQ(get(static_cast<std::uint16_t>(std::stoi(port)), "/").body.find("photo.jpg") != std::string::npos,
                  true);
        program.signal(signal_number);
        EXPECT_EQ(program.wait_for_exit(), 0);
        const std::string expected_start = "解析到路径参数：" + share.text() + "\n" + "解析到共享路径: " + share.text() +
                                           "\n" + "解析到端口: " + port + "\n" + "自动启动共享：路径=" + share.text() +
                                           "，端口=" + port + "\n" + "运行中 (端口 " + port + ")\n" +
                                           "📂 共享路径: " + share.text() + "\n" + "🔌 端口: " + port + "\n" +
                                           "💻 本地访问: http://localhost:" + port + "\n" + "🌐 局域网访问地址:\n";
        const auto out = program.out();
        EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);
        EXPECT_NE(out.find("\nhttp://"), std::string::npos);
        EXPECT_EQ(out.substr(out.size() - std::string("正在停止...\n已停止\n").size()), "正在停止...\n已停止\n");
        EXPECT_EQ(program.err(), "");
    }
}

TEST(ConsoleMode, UnusableFolderOrPortEndsWithStatusTwo) {
    TempFolder share;
    const struct {
        std::vector<std::string> arguments;
        std::string warning;
    } cases[] = {
        {{share.text() + "/missing"}, "请选择有效的共享路径！\n"},
        {{"-p", "70000", share.text()}, "请输入有效的端口号（1-65535）！\n"},
        {{"-p", "-5", share.text()}, "请输入有效的端口号（1-65535）！\n"},
        // No folder given, and the home folder has no Downloads folder.
        {{}, "请选择有效的共享路径！\n"},
    };
    for (const auto& c : cases) {
        TempFolder scratch;
        Program program(c.arguments, scratch);
        EXPECT_EQ(program.wait_for_exit(), 2);
        EXPECT_EQ(program.err(), c.warning);
    }
}

TEST(ConsoleMode, DefaultFolderAndPortWhenNothingIsGiven) {
    TempFolder scratch;
    scratch.make_folder("Downloads");
    Socket holder;
    try {
        holder = listen_tcp("0.0.0.0", 5995, 1);  // keeps the test from serving on a real share's port
    } catch (const SocketError&) {
        GTEST_SKIP() << "port 5995 is in use here";
    }
    Program program({}, scratch);
    // The default port is taken by the holder: the start fails with status 1.
    EXPECT_EQ(program.wait_for_exit(), 1);
    EXPECT_NE(program.out().find("启动失败: "), std::string::npos) << program.out();
    EXPECT_EQ(program.out().find("运行中"), std::string::npos);
}

#ifdef QUILLBAY_WINDOW_MODULE_BUILT
// With a display the window comes from its module and serves like the
// console; a copy of the program without its module falls back to the
// console mode and says why.
TEST(WindowModule, LoadsWhereADisplayIsAndIsNotNeededWithoutOne) {
    TempFolder alone;
    std::filesystem::copy_file(QUILLBAY_BINARY, alone.path() / "quillbay");
    const struct {
        Launch launch;
        bool console;
    } cases[] = {
        {{"offscreen"}, false},
        {{"offscreen", (alone.path() / "quillbay").string()}, true},
    };
    for (const auto& c : cases) {
        TempFolder scratch;
        TempFolder share;
        share.write("photo.jpg", "jpeg");
        const auto port = free_port();
        Program program({"-p", std::to_string(port), share.text()}, scratch, c.launch);
        bool served = false;
        for (int i = 0; i < 500 && !served; ++i) {
            try {
                served = get(static_cast<std::uint16_t>(port), "/").body.find("photo.jpg") != std::string::npos;
            } catch (const SocketError&) {
                std::this_thread::sleep_for(20ms);
            }
        }
        EXPECT_TRUE(served) << c.launch.binary << "\n" << program.out() << program.err();
        EXPECT_EQ(program.out().find("🌐 局域网访问地址") != std::string::npos, c.console) << program.out();
        EXPECT_EQ(program.err().find("无法打开窗口，改用命令行模式: ") != std::string::npos, c.console)
            << program.err();
        program.signal(SIGTERM);
        EXPECT_NE(program.wait_for_exit(), -1);
    }
}
#endif

}  // namespace
}  // namespace quillbay::testing
#endif
