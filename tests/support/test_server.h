#pragma once
// The real listener with the real request handler, serving a share root on a
// free loopback port for the length of one test.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "web/server_limits.h"
#include "web/threaded_http_server.h"

namespace quillbay::testing {

class TestServer {
public:
    explicit TestServer(std::string shared_path, ServerLimits limits = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return server_->port(); }
    ThreadedHTTPServer& server() { return *server_; }

private:
    std::string shared_path_;
    std::unique_ptr<ThreadedHTTPServer> server_;
    std::thread serving_;
};

}  // namespace quillbay::testing
