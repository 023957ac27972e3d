#include "multipart.h"

#include "unicode.h"

namespace quillbay {
namespace {

constexpr std::string_view BOUNDARY_KEY = "boundary=";

// Where bytes can be cut so that decoding both sides alone gives what
// decoding them together would: before the last lead byte when the sequence
// it begins may still be completed by bytes to come. A byte that is no
// continuation byte always starts afresh, so cutting before it is safe.
std::size_t complete_utf8_prefix(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (byte < 0x80) return size;
        if (byte >= 0xC0) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            return back < length ? size - back : size;
        }
    }
    // Three continuation bytes end every sequence, whatever comes next.
    return size;
}

}  // namespace

std::optional<std::string> boundary_from_content_type(std::string_view content_type) {
    const auto first = content_type.find(BOUNDARY_KEY);
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view boundary = content_type.substr(first + BOUNDARY_KEY.size());
    boundary = boundary.substr(0, boundary.find(BOUNDARY_KEY));
    return latin1_to_utf8(boundary);
}

MultipartScanner::MultipartScanner(std::string_view boundary, MultipartSink& sink)
    : sink_(sink), delimiter_("--" + std::string(boundary)) {}

void MultipartScanner::feed(std::string_view bytes) {
    if (done_) return;
    delimiter_.feed(
        bytes, [this](std::string_view piece) { piece_bytes(piece); },
        [this] {
            end_piece();
            return !done_;
        });
}

void MultipartScanner::finish() {
    if (done_) return;
    delimiter_.finish([this](std::string_view piece) { piece_bytes(piece); });
    end_piece();
}

void MultipartScanner::piece_bytes(std::string_view bytes) {
    if (bytes.empty()) return;
    // Once the header has settled, only a piece whose file still waits for
    // the marker needs it looked for in the content.
    if (!raw_marker_seen_ && (!in_content_ || is_file_)) {
        raw_marker_.feed(
            bytes, [](std::string_view) {},
            [this] {
                raw_marker_seen_ = true;
                return false;
            });
    }
    if (!in_content_) {
        bytes = header_end_.feed(
            bytes, [this](std::string_view header) { header_bytes(header); },
            [this] {
                header_complete();
                return false;
            });
        if (!in_content_) return;
    }
    content_bytes(bytes);
}

void MultipartScanner::header_bytes(std::string_view bytes) {
    if (bytes.empty() || name_state_ == NameState::closed) return;
    undecoded_.append(bytes);
    const std::size_t cut = complete_utf8_prefix(undecoded_);
    header_text(utf8_drop_invalid(std::string_view(undecoded_).substr(0, cut)));
    undecoded_.erase(0, cut);
}

void MultipartScanner::header_text(std::string_view utf8) {
    if (name_state_ == NameState::seeking) {
        utf8 = text_marker_.feed(
            utf8, [](std::string_view) {},
            [this] {
                name_state_ = NameState::in_name;
                return false;
            });
    }
    if (name_state_ != NameState::in_name) return;
    // Only the final path component is kept; "/" and "\" both separate, and
    // neither they nor the closing quote occur inside a multi-byte character.
    for (const char c : utf8) {
        if (c == '"') {
            name_state_ = NameState::closed;
            return;
        }
        if (c == '/' || c == '\\') {
            name_.clear();
            name_too_long_ = false;
        } else if (name_.size() < MAX_NAME_BYTES) {
            name_ += c;
        } else {
            name_too_long_ = true;
        }
    }
}

void MultipartScanner::header_complete() {
    // An unfinished sequence at the end of the header is invalid and dropped.
    header_text(utf8_drop_invalid(undecoded_));
    undecoded_.clear();
    in_content_ = true;
    is_file_ = name_state_ == NameState::closed && !name_.empty() && name_ != "." && name_ != "..";
    if (is_file_) sink_.begin_file(FilePart{name_, name_too_long_});
}

void MultipartScanner::content_bytes(std::string_view bytes) {
    if (!is_file_ || bytes.empty()) return;
    // The last two bytes wait for the piece's end: they may be the line break
    // that belongs to the delimiter rather than to the file.
    if (bytes.size() >= 2) {
        if (!tail_.empty()) sink_.file_bytes(tail_);
        sink_.file_bytes(bytes.substr(0, bytes.size() - 2));
        tail_.assign(bytes.substr(bytes.size() - 2));
        return;
    }
    tail_.append(bytes);
    if (tail_.size() > 2) {
        sink_.file_bytes(std::string_view(tail_).substr(0, tail_.size() - 2));
        tail_.erase(0, tail_.size() - 2);
    }
}

void MultipartScanner::end_piece() {
    if (is_file_) {
        std::string_view rest = tail_;
        if (rest.ends_with("\r\n"))
            rest.remove_suffix(2);
        else if (rest.ends_with('\n'))
            rest.remove_suffix(1);
        if (!rest.empty()) sink_.file_bytes(rest);
        // An invalid byte dropped from the header can join "filename=" to its
        // quote; such a piece counts only when its bytes hold the marker
        // somewhere else.
        if (raw_marker_seen_) {
            done_ = true;
            sink_.end_file();
            return;
        }
        sink_.abandon_file();
    }
    header_end_.reset();
    raw_marker_.reset();
    text_marker_.reset();
    raw_marker_seen_ = false;
    in_content_ = false;
    is_file_ = false;
    name_state_ = NameState::seeking;
    undecoded_.clear();
    name_.clear();
    name_too_long_ = false;
    tail_.clear();
}

}  // namespace quillbay
