// How long a browser waits for the listing while a crowd of hostile clients
// holds connections open: 200 that send nothing and 50 that send their head
// one byte per second. Runs the real listener and request handler on a
// loopback port and prints the normal client's time to the full listing,
// without and with the crowd, and the process's resident memory.
//
//   hostile_clients [--silent N] [--trickling N] [--rounds N]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "web/file_share_handler.h"
#include "web/threaded_http_server.h"

using namespace quillbay;
using namespace std::chrono_literals;

namespace {

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// One request as a browser makes it; the time until the server has sent the
// whole page and closed, or -1 when it failed.
double listing_ms(std::uint16_t port) {
    const auto start = Clock::now();
    try {
        Socket socket = connect_tcp("127.0.0.1", port, 60s);
        socket.send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 60s);
        char buffer[65536];
        std::size_t total = 0;
        while (const std::size_t got = socket.receive_some(buffer, sizeof buffer, Clock::now() + 60s)) total += got;
        if (total == 0) return -1;
    } catch (const SocketError&) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* label, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const auto failed = std::count(times.begin(), times.end(), -1.0);
    std::printf("%-28s median %8.2f ms   max %8.2f ms   failed %ld of %zu   RSS %ld KiB\n", label,
                times[times.size() / 2], times.back(), static_cast<long>(failed), times.size(), resident_kib());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t silent = 200, trickling = 50, rounds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const auto value = static_cast<std::size_t>(std::atol(argv[i + 1]));
        if (flag == "--silent") silent = value;
        if (flag == "--trickling") trickling = value;
        if (flag == "--rounds") rounds = value;
    }

    const auto folder = std::filesystem::temp_directory_path() / ("quillbay-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 100; ++i) std::ofstream(folder / ("photo_" + std::to_string(i) + ".jpg")) << "x";
    const std::string root = folder.string();
    ThreadedHTTPServer server("127.0.0.1", 0, [&](Connection& connection, const PeerAddress& client, ThreadedHTTPServer&) {
        FileShareHandler handler(connection, client, root);
        handler.handle();
    });
    std::thread serving([&] { server.serve_forever(); });

    std::vector<double> quiet;
    for (std::size_t i = 0; i < rounds; ++i) quiet.push_back(listing_ms(server.port()));
    report("no hostile clients:", quiet);

    // The crowd arrives all at once, as an attack or a scanner does: 25
    // threads open ten connections each, and the trickling ones then send a
    // byte per second. The normal client comes two seconds later.
    std::atomic<bool> stop{false};
    std::vector<std::thread> openers;
    const std::size_t total = silent + trickling;
    for (std::size_t first = 0; first < total; first += 10) {
        openers.emplace_back([&, first] {
            std::vector<Socket> mine;
            for (std::size_t i = first; i < std::min(first + 10, total) && !stop; ++i) {
                try {
                    mine.push_back(connect_tcp("127.0.0.1", server.port(), 60s));
                } catch (const SocketError&) {
                }
            }
            const bool trickles = first >= silent;
            const std::string head = "GET / HTTP/1.1\r\nX-Slow: " + std::string(200, 'z');
            for (std::size_t sent = 0; sent < head.size() && !stop; ++sent) {
                for (auto& socket : mine) {
                    if (!trickles) break;
                    try {
                        socket.send_all(head.substr(sent, 1), 1s);
                    } catch (const SocketError&) {
                    }
                }
                for (int tick = 0; tick < 100 && !stop; ++tick) std::this_thread::sleep_for(10ms);
            }
        });
    }
    std::this_thread::sleep_for(2s);
    std::printf("crowd: %zu silent + %zu trickling, %zu waiting for their heads, %zu workers busy\n", silent,
                trickling, server.waiting_connections(), server.busy_workers());
    std::vector<double> crowded;
    for (std::size_t i = 0; i < rounds; ++i) crowded.push_back(listing_ms(server.port()));
    report("with the hostile crowd:", crowded);

    stop = true;
    for (auto& opener : openers) opener.join();
    server.shutdown();
    server.server_close();
    serving.join();
    std::filesystem::remove_all(folder);
    return 0;
}
