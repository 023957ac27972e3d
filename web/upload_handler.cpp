// The upload receiver. The body is scanned as it arrives; the file part goes
// to a temporary file in the upload folder and takes its final name only once
// the whole request has arrived, never replacing a file. Whatever goes wrong,
// the rest of the body is read first, so the browser gets the reply rather
// than a reset, and no file or temporary file is left behind.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "confinement.h"
#include "file_share_handler.h"
#include "file_status.h"
#include "file_system.h"
#include "multipart.h"
#include "path_text.h"
#include "upload_names.h"

namespace quillbay {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t READ_SIZE = 256 * 1024;

// A missing header counts as 0.
std::uint64_t content_length(std::optional<std::string_view> header) {
    if (!header) return 0;
    const auto length = parse_content_length(*header);
    if (!length) throw std::invalid_argument("invalid Content-Length: " + std::string(*header));
    return *length;
}

// The request body, exactly as long as announced.
class Body {
public:
    Body(Connection& connection, std::uint64_t length)
        : connection_(connection), length_(length), left_(length), buffer_(std::make_unique<char[]>(READ_SIZE)) {}

    // The next bytes; empty once all have arrived. A client that ends the
    // connection early has cut its upload off.
    std::string_view next() {
        if (left_ == 0) return {};
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, READ_SIZE));
        const std::size_t got = connection_.read_body(buffer_.get(), want);
        if (got == 0) {
            const std::uint64_t received = length_ - left_;
            left_ = 0;  // nothing more will come
            throw std::runtime_error("the upload was cut off after " + std::to_string(received) + " of " +
                                     std::to_string(length_) + " bytes");
        }
        left_ -= got;
        return {buffer_.get(), got};
    }

    void skip_rest() {
        while (!next().empty()) {
        }
    }

private:
    Connection& connection_;
    std::uint64_t length_;
    std::uint64_t left_;
    std::unique_ptr<char[]> buffer_;
};

// Receives the form's file into a temporary file in the upload folder.
class UploadFile final : public MultipartSink {
public:
    explicit UploadFile(fs::path folder) : folder_(std::move(folder)) {}

    void begin_file(const FilePart& part) override {
        if (part.name_too_long)
            throw fs::filesystem_error("open", folder_, std::make_error_code(std::errc::filename_too_long));
        name_ = part.name;
        file_.emplace(folder_);
    }

    void file_bytes(std::string_view bytes) override {
        try {
            file_->write(bytes);
        } catch (const fs::filesystem_error& failure) {
            // Named after the file the user sent, not the temporary one.
            throw fs::filesystem_error("write", folder_ / path_from_utf8(name_), failure.code());
        }
    }

    void end_file() override { complete_ = true; }
    void abandon_file() override { file_.reset(); }

    bool complete() const { return complete_; }
    void discard() {
        file_.reset();
        complete_ = false;
    }

    // A name taken meanwhile, by another upload or another program, moves
    // on to the next number; nothing is ever replaced.
    void publish() {
        for (std::uint64_t attempt = 0;; ++attempt) {
            if (file_->publish_as(folder_ / path_from_utf8(numbered_name(name_, attempt)))) return;
        }
    }

private:
    fs::path folder_;
    std::string name_;
    std::optional<TempFile> file_;
    bool complete_ = false;
};

}  // namespace

void FileShareHandler::handle_upload(const std::string& folder) {
    try {
        const fs::path root = resolve_path(path_from_utf8(shared_path));
        fs::path upload_folder = resolve_path(path_from_utf8(folder));
        // A folder outside the share is no failure: the file goes to the root.
        if (!is_within(root, upload_folder)) upload_folder = root;

        const std::uint64_t length = content_length(request_.header("Content-Length"));
        if (length == 0) return send_error(400, "No content");
        Body body(connection_, length);
        const auto boundary = boundary_from_content_type(request_.header("Content-Type").value_or(""));
        if (!boundary) {
            body.skip_rest();
            return send_error(400, "Invalid content type");
        }

        UploadFile file(upload_folder);
        std::optional<std::string> failure;
        try {
            MultipartScanner scanner(*boundary, file);
            for (auto bytes = body.next(); !bytes.empty(); bytes = body.next()) {
                if (!scanner.done()) scanner.feed(bytes);
            }
            scanner.finish();
        } catch (const SocketError&) {
            throw;
        } catch (const std::exception& error) {
            // A full disk must not wait for the rest of the body.
            file.discard();
            failure = describe_failure(error);
            body.skip_rest();
        }
        if (failure) return send_error(500, "Upload error: " + *failure);
        if (!file.complete()) return send_error(400, "No file uploaded");
        file.publish();
    } catch (const SocketError&) {
        throw;  // the client went away or stalled: there is no one to answer
    } catch (const std::exception& failure) {
        return send_error(500, "Upload error: " + describe_failure(failure));
    }
    send_success();
}

}  // namespace quillbay
