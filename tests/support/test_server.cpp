/*
 * Starts the real listener on loopback port 0 in the constructor and serves it on its own thread.
 * Each connection is handed to a FileShareHandler over the shared path. The destructor stops
 * serving, closes the listener and joins that thread before it destroys the server.
 */
#include "test_server.h"

#include "web/file_share_handler.h"

namespace quillbay::testing {

TestServer::TestServer(std::string shared_path, ServerLimits limits) : shared_path_(std::move(shared_path)) {
    auto factory = [this](Connection& connection, const PeerAddress& client, ThreadedHTTPServer&) {
        FileShareHandler handler(connection, client, shared_path_);
        handler.handle();
    };
    // Port 0 lets the system choose a free port, which port() reads back from the server.
    server_ = std::make_unique<ThreadedHTTPServer>("127.0.0.1", 0, std::move(factory), limits);
    serving_ = std::thread([this] { server_->serve_forever(); });
}

TestServer::~TestServer() {
    server_->shutdown();
    server_->server_close();
    serving_.join();
    server_.reset();  // waits for requests still in flight
}

}  // namespace quillbay::testing
