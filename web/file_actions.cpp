// Download, delete and rename: join folder and name, hold the target to the
// share root, test it, act, and answer with exactly one response.
#include <filesystem>
#include <optional>

#include "confinement.h"
#include "encoded_words.h"
#include "file_share_handler.h"
#include "file_status.h"
#include "file_system.h"
#include "server_limits.h"
#include "path_text.h"
#include "url.h"

namespace quillbay {
namespace fs = std::filesystem;
namespace {

fs::path join_target(const std::string& folder, const std::string& name) {
    return path_from_utf8(folder) / path_from_utf8(name);
}

bool inside_share(const std::string& shared_path, const fs::path& target) {
    return is_within(resolve_path(path_from_utf8(shared_path)), resolve_path(target));
}

// Links are followed: a link whose target is missing does not exist.
fs::file_status status_of(const fs::path& target) {
    std::error_code error;
    const auto status = fs::status(target, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("stat", target, error);
    return status;
}

struct Refusal {
    int code;
    const char* message;
};

// The checks a download and a delete make, in their order: inside the share,
// existing, a regular file.
std::optional<Refusal> check_regular_file(const std::string& shared_path, const fs::path& target) {
    if (!inside_share(shared_path, target)) return Refusal{403, "Access denied"};
    const auto type = status_of(target).type();
    if (type == fs::file_type::not_found) return Refusal{404, "File not found"};
    if (type != fs::file_type::regular) return Refusal{400, "Not a file"};
    return std::nullopt;
}

// Holds partial segments back for as long as it lives; what is held goes out
// when it ends.
class HeldSegments {
public:
    explicit HeldSegments(Socket& socket) : socket_(socket) { socket_.hold_partial_segments(true); }
    ~HeldSegments() { socket_.hold_partial_segments(false); }
    HeldSegments(const HeldSegments&) = delete;
    HeldSegments& operator=(const HeldSegments&) = delete;

private:
    Socket& socket_;
};

// Closes the file however the download ends.
struct OpenFile {
    int descriptor;
    ~OpenFile() { close_file(descriptor); }
};

}  // namespace

void FileShareHandler::download_file(const std::string& name, const std::string& folder) {
    std::uint64_t sent = 0;
    bool head_sent = false;
    try {
        const fs::path target = join_target(folder, name);
        if (const auto refused = check_regular_file(shared_path, target)) return send_error(refused->code, refused->message);

        const std::string disposition =
            "attachment; filename=\"" + encode_words(name) + "\"; filename*=UTF-8''" + url_encode(name);
        OpenFile file{open_file_for_reading(target)};
        const std::uint64_t size = status_following_links(target).size;
        // Full segments only while the body moves: on a fast network the
        // small segment at every piece's end otherwise costs the receiver a
        // wake-up of its own.
        const HeldSegments held(connection_.socket());
        send_head(200, "OK",
                  {{"Content-Type", "application/octet-stream"},
                   {"Content-Disposition", disposition},
                   {"Content-Length", std::to_string(size)}});
        head_sent = true;
        // The kernel copies straight from the file to the socket. A file that
        // shrinks meanwhile ends the body early; the client sees fewer bytes
        // than announced and knows the download is incomplete.
        while (sent < size) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE_SIZE, size - sent));
            const std::size_t moved = connection_.send_file_piece(file.descriptor, sent, piece);
            if (moved == 0) break;
            sent += moved;
        }
    } catch (const SocketError&) {
        throw;  // the client went away: nothing more to say to it
    } catch (const std::exception& failure) {
        if (head_sent) throw;
        send_error(500, "Download error: " + describe_failure(failure));
    }
}

void FileShareHandler::delete_file(const std::string& name, const std::string& folder) {
    try {
        const fs::path target = join_target(folder, name);
        if (const auto refused = check_regular_file(shared_path, target)) return send_error(refused->code, refused->message);
        fs::remove(target);  // a link goes, not what it points to
    } catch (const SocketError&) {
        throw;
    } catch (const std::exception& failure) {
        return send_error(500, "Delete error: " + describe_failure(failure));
    }
    send_success();
}

void FileShareHandler::rename_file(const std::string& old_name, const std::string& new_name,
                                   const std::string& folder) {
    try {
        const fs::path old_target = join_target(folder, old_name);
        const fs::path new_target = join_target(folder, new_name);
        if (!inside_share(shared_path, old_target) || !inside_share(shared_path, new_target))
            return send_error(403, "Access denied");
        const auto old_status = status_of(old_target);
        if (old_status.type() == fs::file_type::not_found) return send_error(404, "File not found");
        if (status_of(new_target).type() != fs::file_type::not_found) return send_error(409, "File already exists");
        if (old_status.type() != fs::file_type::regular) return send_error(400, "Not a file");
        try {
            rename_no_replace(old_target, new_target);
        } catch (const fs::filesystem_error& error) {
            // Taken between the test and the move (or a dangling link holds
            // the name): still never replaced.
            if (error.code() == std::errc::file_exists) return send_error(409, "File already exists");
            throw;
        }
    } catch (const SocketError&) {
        throw;
    } catch (const std::exception& failure) {
        return send_error(500, "Rename error: " + describe_failure(failure));
    }
    send_success();
}

}  // namespace quillbay
