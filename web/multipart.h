#pragma once
// Taking a multipart form apart while its body arrives, so that an upload of
// any size passes through a fixed amount of memory. The body is split at every
// delimiter ("--" and the boundary) into pieces; the first piece whose part
// header names a file is handed on, byte for byte, as it comes in.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillbay {

// The boundary of a Content-Type value: the text after its first "boundary="
// up to the end of the value or to a further "boundary=", unchanged (quotes
// stay, nothing is cut at ";" or blanks). The value is ISO-8859-1 text, one
// character per byte; the boundary is returned as UTF-8. Nothing when the
// value holds no "boundary=" (exactly so, in lower case).
std::optional<std::string> boundary_from_content_type(std::string_view content_type);

// Finds the leftmost, non-overlapping occurrences of a needle in bytes that
// arrive in pieces of any size, so an occurrence may be split across reads.
// Holds back at most the needle's length less one byte.
class StreamSearch {
public:
    explicit StreamSearch(std::string needle) : needle_(std::move(needle)) {}

    // Hands the bytes before each occurrence to on_bytes(std::string_view) and
    // then calls on_match(), which returns whether to go on. When it returns
    // false, the input after that occurrence is returned unread; otherwise the
    // result is empty.
    template <class OnBytes, class OnMatch>
    std::string_view feed(std::string_view input, OnBytes&& on_bytes, OnMatch&& on_match);
    // The end of the stream: the held-back bytes, which hold no occurrence.
    template <class OnBytes>
    void finish(OnBytes&& on_bytes);
    void reset() { held_.clear(); }

private:
    std::string needle_;
    std::string held_;
};

// The name a file part was submitted under: its final path component, UTF-8.
struct FilePart {
    std::string name;
    // No file system takes a name this long; it was cut at MAX_NAME_BYTES.
    bool name_too_long = false;
};

// Where the scanner puts the file it finds. After any of these has thrown,
// the scanner must not be fed again.
class MultipartSink {
public:
    // A piece whose header names a file; its content follows.
    virtual void begin_file(const FilePart& part) = 0;
    virtual void file_bytes(std::string_view bytes) = 0;
    // The piece has ended and is the form's file; nothing more follows.
    virtual void end_file() = 0;
    // The piece has ended but does not count; drop what it brought.
    virtual void abandon_file() = 0;

protected:
    ~MultipartSink() = default;
};

class MultipartScanner {
public:
    // A name component longer than this is refused by every file system.
    static constexpr std::size_t MAX_NAME_BYTES = 1024;

    MultipartScanner(std::string_view boundary, MultipartSink& sink);

    // The next bytes of the body, in pieces of any size.
    void feed(std::string_view bytes);
    // The body has ended; what follows the last delimiter is a piece too.
    void finish();
    // The file has been found; the rest of the body does not matter.
    bool done() const { return done_; }

private:
    enum class NameState { seeking, in_name, closed };

    void piece_bytes(std::string_view bytes);
    void header_bytes(std::string_view bytes);
    void header_text(std::string_view utf8);
    void header_complete();
    void content_bytes(std::string_view bytes);
    void end_piece();

    MultipartSink& sink_;
    StreamSearch delimiter_;
    StreamSearch header_end_{"\r\n\r\n"};
    // The marker is looked for twice: in the raw bytes of the whole piece,
    // which decide whether it may hold a file at all, and in the header text,
    // which gives the name.
    StreamSearch raw_marker_{"filename=\""};
    StreamSearch text_marker_{"filename=\""};

    // Per piece.
    bool raw_marker_seen_ = false;
    bool in_content_ = false;
    bool is_file_ = false;
    NameState name_state_ = NameState::seeking;
    std::string undecoded_;  // a UTF-8 sequence the next bytes may complete
    std::string name_;
    bool name_too_long_ = false;
    std::string tail_;  // the last content bytes, which may be the line break before the delimiter

    bool done_ = false;
};

template <class OnBytes, class OnMatch>
std::string_view StreamSearch::feed(std::string_view input, OnBytes&& on_bytes, OnMatch&& on_match) {
    const std::size_t keep_max = needle_.size() - 1;
    while (!input.empty()) {
        if (held_.empty()) {
            const auto at = input.find(needle_);
            if (at == std::string_view::npos) {
                const std::size_t keep = std::min(keep_max, input.size());
                on_bytes(input.substr(0, input.size() - keep));
                held_.assign(input.substr(input.size() - keep));
                return {};
            }
            on_bytes(input.substr(0, at));
            input.remove_prefix(at + needle_.size());
            if (!on_match()) return input;
            continue;
        }
        // The held bytes may begin an occurrence that the input completes;
        // any such occurrence ends within the first keep_max input bytes.
        const std::size_t held = held_.size();
        const std::size_t take = std::min(keep_max, input.size());
        held_.append(input.substr(0, take));
        const auto at = held_.find(needle_);
        if (at != std::string::npos) {
            on_bytes(std::string_view(held_).substr(0, at));
            input.remove_prefix(at + needle_.size() - held);
            held_.clear();
            if (!on_match()) return input;
            continue;
        }
        if (take == keep_max) {
            // Every start within the held bytes has been tried; the input is
            // searched in place from here on.
            held_.resize(held);
            on_bytes(std::string_view(held_));
            held_.clear();
            continue;
        }
        const std::size_t keep = std::min(keep_max, held_.size());
        on_bytes(std::string_view(held_).substr(0, held_.size() - keep));
        held_.erase(0, held_.size() - keep);
        return {};
    }
    return {};
}

template <class OnBytes>
void StreamSearch::finish(OnBytes&& on_bytes) {
    on_bytes(std::string_view(held_));
    held_.clear();
}

}  // namespace quillbay
