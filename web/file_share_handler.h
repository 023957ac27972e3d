#pragma once
// One request on one connection: read, route, answer. Every failure of a
// route becomes its described error reply here and never reaches the
// listener.
#include <optional>
#include <string>
#include <string_view>

#include "connection.h"
#include "http_request.h"
#include "socket.h"

namespace quillbay {

class FileShareHandler {
public:
    FileShareHandler(Connection& connection, PeerAddress client, std::string shared_path,
                     std::string current_path = {});

    // Reads the one request of the connection and answers it.
    void handle();

    // Routing, called by handle() once the head has been read.
    void do_GET();
    void do_POST();

    // Route handlers; each writes its whole response and catches its own
    // failures. Arguments are query values, already decoded once.
    void send_main_page();
    void download_file(const std::string& name, const std::string& folder);
    void delete_file(const std::string& name, const std::string& folder);
    void rename_file(const std::string& old_name, const std::string& new_name, const std::string& folder);
    void handle_upload(const std::string& folder);

    std::string shared_path;
    std::string current_path;

private:
    // Response operations. In an old-style request only the body goes out;
    // for HEAD only the head.
    // The head as it would be sent; empty for a simple request, which gets the body alone.
    std::string head_text(int code, std::string_view reason,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> headers);
    void send_head(int code, std::string_view reason, std::initializer_list<std::pair<std::string_view, std::string_view>> headers);
    void send_error(int code, std::string_view message);
    void send_success();
    void write_body(std::string_view bytes);

    Connection& connection_;
    PeerAddress client_;
    RequestHead request_;
    std::string path_;
    std::string query_;
    bool body_only_ = false;
};

}  // namespace quillbay
