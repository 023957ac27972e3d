/*
 * Serves one HTTP request on a connection. handle() reads the head and decides whether replies
 * carry a head at all. It then checks the method, splits the target into path and query, and
 * applies the refusal rule before handing off to do_GET or do_POST. Those route on path_ and pass
 * query values to the file operations; any failure except SocketError becomes a reply through
 * send_error. Every reply goes through head_text, send_head, send_error or write_body, all of
 * which read body_only_, so handle() sets it before the first reply.
 */
#include "file_share_handler.h"

#include "file_status.h"
#include "http_response.h"
#include "listing_page.h"
#include "request_guard.h"
#include "url.h"

namespace quillbay {

// An empty current path falls back to shared_path, which is read after being moved into; this
// works because shared_path is declared before current_path.
FileShareHandler::FileShareHandler(Connection& connection, PeerAddress client, std::string shared,
                                   std::string current)
    : shared_path(std::move(shared)),
      current_path(current.empty() ? shared_path : std::move(current)),
      connection_(connection),
      client_(std::move(client)) {}

void FileShareHandler::handle() {
    HeadParse parse = connection_.read_head();
    // No reply at all in these cases: handle() returns without writing to the connection.
    if (parse.status == HeadStatus::silent || parse.status == HeadStatus::incomplete) return;
    request_ = std::move(parse.head);
    // Only a well-formed old-style request gets its answer without a head; a
    // refused request line always gets a status line the client can read.
    body_only_ = parse.status == HeadStatus::complete && request_.simple();
    // A parse error is answered with the parser's own code and message.
    if (parse.status == HeadStatus::error) {
        send_error(parse.code, parse.message);
        return;
    }
    // HEAD also lands here; send_error then writes only the 501 head, because it skips the page
    // for HEAD.
    if (request_.method != "GET" && request_.method != "POST") {
        send_error(501, "Unsupported method: " + request_.method);
        return;
    }
    try {
        const auto split = split_target(request_.target);
        // A target with an empty path is routed as the root, so it gets the main page.
        path_ = split.path.empty() ? "/" : split.path;
        query_ = split.query;
    } catch (const std::exception& failure) {
        send_error(500, (request_.method == "GET" ? "Server error: " : "Error: ") + describe_failure(failure));
        return;
    }
    // Any text returned by refusal becomes the body of a 403.
    if (const auto refused = refusal(request_, path_, own_host_name())) {
        send_error(403, *refused);
        return;
    }
    if (request_.method == "GET")
        do_GET();
    else
        do_POST();
}

void FileShareHandler::do_GET() {
    try {
        const auto query = parse_query(query_);
        // When the query has no "path", the operation acts on the shared folder. The value is
        // looked up only in branches that need it.
        const auto folder = [&] { return query_value(query, "path").value_or(shared_path); };
        if (path_ == "/download" || path_ == "/delete") {
            const auto file = query_value(query, "file");
            if (!file) {
                send_error(400, "Bad Request");
                return;
            }
            if (path_ == "/download")
                download_file(*file, folder());
            else
                delete_file(*file, folder());
        } else if (path_ == "/dir") {
            // /dir lists the requested folder, while / always resets the listing to the shared
            // folder.
            current_path = folder();
            send_main_page();
        } else if (path_ == "/") {
            current_path = shared_path;
            send_main_page();
        } else {
            send_error(404, "Not Found");
        }
    } catch (const SocketError&) {
        // A socket failure leaves the handler instead of being answered over the same connection.
        throw;
    } catch (const std::exception& failure) {
        send_error(500, "Server error: " + describe_failure(failure));
    }
}

void FileShareHandler::do_POST() {
    try {
        const auto query = parse_query(query_);
        const auto folder = [&] { return query_value(query, "path").value_or(shared_path); };
        if (path_ == "/upload") {
            handle_upload(folder());
        } else if (path_ == "/rename") {
            const auto old_name = query_value(query, "old");
            const auto new_name = query_value(query, "new");
            if (old_name && new_name)
                rename_file(*old_name, *new_name, folder());
            else
                send_error(400, "Bad Request");
        } else {
            send_error(404, "Not Found");
        }
    } catch (const SocketError&) {
        throw;
    } catch (const std::exception& failure) {
        send_error(500, "Error: " + describe_failure(failure));
    }
}

void FileShareHandler::send_main_page() {
    FolderListing listing;
    // The whole listing is read before any byte goes out, so a read failure can still become a
    // clean 500.
    try {
        listing = read_listing(shared_path, current_path);
    } catch (const std::exception& failure) {
        send_error(500, "Page error: " + describe_failure(failure));
        return;
    }
    // Building the rows from values already read cannot fail, so the page
    // goes out piece by piece as it is built, never half-sent. The head
    // travels with the first piece: a small folder's page is one send.
    std::string head = head_text(200, "OK", {{"Content-Type", "text/html; charset=utf-8"}});
    // Until the first piece arrives, head holds the unsent head. After it has been sent, head is
    // empty and pieces are written directly. For a body-only reply, head is empty from the start.
    write_listing_page(listing, [&](std::string_view piece) {
        if (head.empty()) return write_body(piece);
        head += piece;
        write_body(head);
        head = std::string();
    });
    // If the page produced no pieces, this sends the head alone. Otherwise head is already empty
    // here.
    write_body(head);
}

std::string FileShareHandler::head_text(int code, std::string_view reason,
                                       std::initializer_list<std::pair<std::string_view, std::string_view>> headers) {
    // Old-style requests get no head, so callers that prepend this text send the body only.
    if (body_only_) return {};
    ResponseHead head(code, reason, std::chrono::system_clock::now());
    for (const auto& [name, value] : headers) head.add(name, value);
    return head.finish();
}

void FileShareHandler::send_head(int code, std::string_view reason,
                                 std::initializer_list<std::pair<std::string_view, std::string_view>> headers) {
    if (!body_only_) connection_.write(head_text(code, reason, headers));
}

void FileShareHandler::send_error(int code, std::string_view message) {
    const std::string page = error_page(code, message);
    // The head carries the page's size even when the page itself is not sent for HEAD.
    if (!body_only_)
        connection_.write(error_head(code, message, page.size(), std::chrono::system_clock::now()));
    if (request_.method != "HEAD") connection_.write(page);
}

void FileShareHandler::send_success() {
    send_head(200, "OK", {{"Content-Type", "application/json"}});
    write_body(SUCCESS_BODY);
}

void FileShareHandler::write_body(std::string_view bytes) { connection_.write(bytes); }

}  // namespace quillbay
