// The multipart scanner: which piece holds the file, under which name, with
// which bytes, however the body is split into reads.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "web/multipart.h"
#include "web/unicode.h"

namespace quillbay {
namespace {

// What the sink saw by the time end_file ran; stored stays false when no file part ended.
struct Outcome {
    bool stored = false;
    std::string name;
    std::string content;
    bool name_too_long = false;

    // Defaulted equality lets EXPECT_EQ compare outcomes field by field.
    bool operator==(const Outcome&) const = default;
};

// Prints an outcome in failure messages, or "(no file)" when none was stored.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    if (!outcome.stored) return out << "(no file)";
    return out << "name=[" << outcome.name << "] content=[" << outcome.content << "]"
               << (outcome.name_too_long ? " name too long" : "");
}

// An expected stored file whose name was not cut short; NO_FILE is the outcome when no file ends.
Outcome file(std::string name, std::string content) { return {true, std::move(name), std::move(content), false}; }
const Outcome NO_FILE{};

// Records what the scanner hands on and holds it to the order of events:
// bytes only inside an open part, nothing after the file has ended.
class RecordingSink final : public MultipartSink {
public:
    // open_ holds the part from begin_file until end_file or abandon_file. Content is cleared here
    // so that an abandoned part's bytes never reach the next part.
    void begin_file(const FilePart& part) override {
        EXPECT_FALSE(open_) << "a part began inside another";
        EXPECT_FALSE(outcome_.stored) << "a part began after the file";
        open_ = part;
        content_.clear();
    }
    void file_bytes(std::string_view bytes) override {
        EXPECT_TRUE(open_) << "bytes outside a part";
        content_.append(bytes);
    }
    // ASSERT_TRUE returns from this function on failure, so an end without a part records nothing.
    void end_file() override {
        ASSERT_TRUE(open_) << "end without a part";
        outcome_ = {true, open_->name, content_, open_->name_too_long};
        open_.reset();
    }
    // An abandoned part is dropped without touching the outcome.
    void abandon_file() override {
        EXPECT_TRUE(open_) << "abandon without a part";
        open_.reset();
    }

    const Outcome& outcome() const { return outcome_; }
    // Lets a test see how much content has been handed on before the part ends.
    const std::string& content_so_far() const { return content_; }

private:
    std::optional<FilePart> open_;
    std::string content_;
    Outcome outcome_;
};

// Feeds the reads in order, then calls finish so a body without a closing delimiter still ends its
// part.
Outcome scan(std::string_view boundary, const std::vector<std::string_view>& reads) {
    RecordingSink sink;
    MultipartScanner scanner(boundary, sink);
    for (const auto read : reads) scanner.feed(read);
    scanner.finish();
    return sink.outcome();
}

// The same body in one read, in two reads split at every position, and one
// byte at a time: every delimiter, header end and line break gets split
// across reads somewhere.
void expect_in_every_split(std::string_view label, std::string_view boundary, std::string_view body,
                           const Outcome& expected) {
    EXPECT_EQ(scan(boundary, {body}), expected) << label << ": in one read";
    // at runs from 0 to the body's size inclusive, so an empty first read and an empty last read
    // are both tried.
    for (std::size_t at = 0; at <= body.size(); ++at) {
        const auto outcome = scan(boundary, {body.substr(0, at), body.substr(at)});
        if (outcome != expected) {
            // Stops at the first failing split, so one fault does not fill the log.
            ADD_FAILURE() << label << ": split at " << at << ": " << outcome << ", expected " << expected;
            break;
        }
    }
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < body.size(); ++at) bytes.push_back(body.substr(at, 1));
    EXPECT_EQ(scan(boundary, bytes), expected) << label << ": one byte at a time";
}

struct BodyCase {
    const char* label;
    std::string boundary;
    std::string body;
    Outcome expected;
};

// A part with a filename, with CRLF after the content; the scanner treats that CRLF as part of the
// next delimiter.
std::string file_part(std::string_view boundary, std::string_view filename, std::string_view content) {
    return "--" + std::string(boundary) + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
           std::string(filename) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(content) +
           "\r\n";
}

// One file part closed by the final "--boundary--" delimiter.
std::string browser_form(std::string_view filename, std::string_view content, std::string_view boundary = "B0und") {
    return file_part(boundary, filename, content) + "--" + std::string(boundary) + "--\r\n";
}

// The table shows the rules. The first piece with a usable filename wins, and empty names are
// skipped. A name keeps only what follows its last "/" or "\", while "." and ".." give no file.
// Invalid UTF-8 is dropped from the name. One CRLF or lone LF before a delimiter is removed.
// Content before the first delimiter, or after the last one, still counts. A name that is too long
// is cut to MAX_NAME_BYTES and flagged.
TEST(MultipartScanner, FindsTheFileInEverySplit) {
    const std::string field = "--B0und\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n";
    const BodyCase cases[] = {
        {"browser form", "B0und", browser_form("a.txt", "hello"), file("a.txt", "hello")},
        {"plain field first", "B0und", field + file_part("B0und", "b.txt", "data") + "--B0und--\r\n",
         file("b.txt", "data")},
        {"two files: the first wins", "B0und",
         file_part("B0und", "one.txt", "1") + file_part("B0und", "two.txt", "2") + "--B0und--\r\n",
         file("one.txt", "1")},
        {"empty filename skipped", "B0und",
         file_part("B0und", "", "x") + file_part("B0und", "b.txt", "y") + "--B0und--\r\n", file("b.txt", "y")},
        {"only an empty filename", "B0und", browser_form("", "x"), NO_FILE},
        {"zero-byte file", "B0und", browser_form("empty.txt", ""), file("empty.txt", "")},
        {"the file's own line break stays", "B0und", browser_form("a.txt", "line\r\n"), file("a.txt", "line\r\n")},
        {"lone LF before the delimiter", "B0und",
         "--B0und\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\ndata\n--B0und--", file("a", "data")},
        {"lone LF throughout", "B0und", "--B0und\nContent-Disposition: form-data; filename=\"a\"\n\ndata\n--B0und--\n",
         NO_FILE},
        {"content that nearly holds the delimiter", "B0und",
         browser_form("a.bin", "--B0un\r\n--B0u\r\n\r\n-\r--B\n--B0unx--"),
         file("a.bin", "--B0un\r\n--B0u\r\n\r\n-\r--B\n--B0unx--")},
        {"binary content", "B0und", browser_form("a.bin", std::string("\0\xff\r\r\n\n\0", 7)),
         file("a.bin", std::string("\0\xff\r\r\n\n\0", 7))},
        {"Windows path", "B0und", browser_form("C:\\Users\\me\\photo.jpg", "p"), file("photo.jpg", "p")},
        {"relative path", "B0und", browser_form("../../x.txt", "x"), file("x.txt", "x")},
        {"name ..", "B0und", browser_form("..", "x"), NO_FILE},
        {"name .", "B0und", browser_form("a/.", "x"), NO_FILE},
        {"path ending in /", "B0und", browser_form("dir/", "x"), NO_FILE},
        {"UTF-8 name", "B0und", browser_form("报告.pdf", "%PDF"), file("报告.pdf", "%PDF")},
        {"invalid UTF-8 dropped from the name", "B0und", browser_form("caf\xE9.t\xE2\x82xt", "c"),
         file("caf.txt", "c")},
        {"escapes stay", "B0und", browser_form("a%22b.txt", "e"), file("a%22b.txt", "e")},
        {"name without closing quote", "B0und",
         "--B0und\r\nContent-Disposition: form-data; filename=\"a.txt\r\n\r\nx\r\n--B0und--\r\n", NO_FILE},
        {"marker only in the content", "B0und",
         "--B0und\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nfilename=\"a.txt\"\r\n--B0und--\r\n", NO_FILE},
        {"no header end", "B0und",
         "--B0und\r\nContent-Disposition: form-data; filename=\"a.txt\"\r\nx\r\n--B0und--\r\n", NO_FILE},
        {"first filename of the header", "B0und",
         "--B0und\r\nContent-Disposition: form-data; filename=\"a.txt\"; filename=\"b.txt\"\r\n\r\nx\r\n--B0und--\r\n",
         file("a.txt", "x")},
        {"no closing delimiter: the last piece counts", "B0und",
         "--B0und\r\nContent-Disposition: form-data; filename=\"a.txt\"\r\n\r\ntail", file("a.txt", "tail")},
        {"file before the first delimiter", "B0und",
         "Content-Disposition: form-data; filename=\"a.txt\"\r\n\r\nxy\r\n--B0und--\r\n", file("a.txt", "xy")},
        // A quoted boundary is taken as it stands, quotes and all, so a body
        // using the bare boundary has no delimiter and is one piece.
        {"boundary that never occurs", "\"B0und\"", browser_form("a.txt", "hello"),
         file("a.txt", "hello\r\n--B0und--")},
        {"empty boundary", "", "--\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\nhi\r\n--\r\n",
         file("a", "hi")},
        // An invalid byte dropped from the header joins "filename=" to its
        // quote; the piece counts only when its bytes hold the marker.
        {"marker made by a dropped byte", "B0und",
         "--B0und\r\nContent-Disposition: form-data; filename=\xFF\"a.txt\"\r\n\r\nx\r\n--B0und--\r\n", NO_FILE},
        {"marker made by a dropped byte, bytes hold it later", "B0und",
         "--B0und\r\nContent-Disposition: form-data; filename=\xFF\"a.txt\"\r\n\r\nfilename=\"\r\n--B0und--\r\n",
         file("a.txt", "filename=\"")},
        {"marker made by a dropped byte, an earlier piece held it", "B0und",
         file_part("B0und", "", "x") +
             "--B0und\r\nContent-Disposition: form-data; filename=\xFF\"a.txt\"\r\n\r\nx\r\n--B0und--\r\n",
         NO_FILE},
        {"name too long for any file system", "B0und", browser_form("dir/" + std::string(2000, 'n'), "x"),
         Outcome{true, std::string(MultipartScanner::MAX_NAME_BYTES, 'n'), "x", true}},
    };
    // Each case runs in one read, in every two-read split and one byte at a time.
    for (const auto& c : cases) expect_in_every_split(c.label, c.boundary, c.body, c.expected);
}

// The rule over the whole body at once, as plainly as it reads: split at
// every delimiter, then the first piece with the marker, a header end and a
// usable name is the file.
Outcome whole_body_rule(std::string_view boundary, std::string_view body) {
    // The delimiter is "--" and the boundary, with no line break required before it.
    const std::string delimiter = "--" + std::string(boundary);
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto at = body.find(delimiter, start);
        pieces.push_back(body.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        // The next piece starts just after the delimiter, so the line break that follows it
        // belongs to the piece's header.
        start = at + delimiter.size();
    }
    for (const auto piece : pieces) {
        // The raw bytes must hold the marker, so a marker formed only after an invalid byte is
        // dropped does not count.
        if (piece.find("filename=\"") == std::string_view::npos) continue;
        // Only CRLF CRLF ends a header, so a body with lone LF line ends has no file.
        const auto header_end = piece.find("\r\n\r\n");
        if (header_end == std::string_view::npos) continue;
        // The name is read from the header with invalid UTF-8 dropped, so "caf\xE9.t\xE2\x82xt"
        // gives "caf.txt".
        const std::string header = utf8_drop_invalid(piece.substr(0, header_end));
        std::string_view content = piece.substr(header_end + 4);
        // One CRLF, or a lone LF, at the end belongs to the delimiter that follows; "line\r\n\r\n"
        // keeps "line\r\n".
        if (content.ends_with("\r\n"))
            content.remove_suffix(2);
        else if (content.ends_with('\n'))
            content.remove_suffix(1);
        // Here the marker is found again in the cleaned header; 10 is the length of filename=" up
        // to and including its quote.
        const auto marker = header.find("filename=\"");
        if (marker == std::string::npos) continue;
        const auto close = header.find('"', marker + 10);
        if (close == std::string::npos) continue;
        std::string name = header.substr(marker + 10, close - marker - 10);
        // Only the part after the last "/" or "\" is kept: "C:\Users\me\photo.jpg" gives
        // "photo.jpg".
        if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
        if (name.empty() || name == "." || name == "..") continue;
        return file(name, std::string(content));
    }
    return NO_FILE;
}

// Fragments are joined at random and compared with whole_body_rule on the same body, which is fed
// to the scanner in reads of random length.
TEST(MultipartScanner, MatchesTheWholeBodyRuleOnRandomBodies) {
    // Bodies stitched from the fragments that matter, so that delimiters,
    // header ends, markers, quotes, separators and broken UTF-8 meet in many
    // orders and get split across reads anywhere. Half the parts look like a
    // browser's file part, so that files are found as often as not.
    const std::string_view fragments[] = {"--B", "--B--", "\r\n", "\n", "\r", "\r\n\r\n", "filename=\"", "filename=",
                                          "\"",   "a.txt", "/",    "\\", "..", ".",     "\xE2\x82",  "\xAC",
                                          "\xFF", "-",     "B",    "x"};
    // A fixed seed makes each failing body come back on every run.
    std::mt19937 random(20240611);
    const auto some = [&](std::string& body, std::size_t most) {
        for (std::size_t i = random() % (most + 1); i > 0; --i) body += fragments[random() % std::size(fragments)];
    };
    for (int round = 0; round < 3000; ++round) {
        std::string body;
        // Each body has one to three parts, and each part opens with the delimiter and the start
        // of a header.
        for (auto parts = 1 + random() % 3; parts > 0; --parts) {
            body += "--B\r\nContent-Disposition: form-data; ";
            if (random() % 2 == 0) {
                body += "name=\"file\"; filename=\"";
                some(body, 3);
                body += "\"\r\n\r\n";
            }
            some(body, 8);
        }
        // Half the bodies end without a closing delimiter, which tests the rule that the last
        // piece counts.
        if (random() % 2 == 0) body += "\r\n--B--\r\n";
        const Outcome expected = whole_body_rule("B", body);
        std::vector<std::string_view> reads;
        for (std::size_t at = 0; at < body.size();) {
            // Reads of 1 to 7 bytes split delimiters and header ends at varying points.
            const std::size_t length = 1 + random() % 7;
            reads.push_back(std::string_view(body).substr(at, length));
            at += length;
        }
        ASSERT_EQ(scan("B", reads), expected) << "body: " << body;
    }
}

// A 70-byte boundary and 4 MiB of content check that what is held back stays small.
TEST(MultipartScanner, HandsContentOnAsItArrives) {
    // The scanner holds back no more than a delimiter and a line break, so
    // an upload of any size passes through a fixed amount of memory.
    const std::string boundary(70, 'b');
    RecordingSink sink;
    MultipartScanner scanner(boundary, sink);
    scanner.feed("--" + boundary + "\r\nContent-Disposition: form-data; filename=\"big\"\r\n\r\n");
    const std::string piece(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i) scanner.feed(piece);
    const std::size_t fed = 64 * piece.size();
    // At most the delimiter, which is the boundary plus 2, and one CRLF may still be held back.
    EXPECT_GE(sink.content_so_far().size(), fed - (boundary.size() + 2) - 2);
    scanner.feed("\r\n--" + boundary + "--\r\n");
    scanner.finish();
    // The CRLF fed before the closing delimiter is not content, so exactly the fed bytes arrive.
    EXPECT_EQ(sink.outcome().content.size(), fed);
}

// done() turns true once the file part ends, and bytes fed after that are ignored. RecordingSink
// would flag a second begin_file.
TEST(MultipartScanner, StopsAtTheFile) {
    RecordingSink sink;
    MultipartScanner scanner("B", sink);
    scanner.feed(browser_form("a.txt", "1", "B"));
    EXPECT_TRUE(scanner.done());
    // This would start a second part if the scanner were still reading.
    scanner.feed(file_part("B", "b.txt", "2"));  // would begin a second part
    scanner.finish();
    EXPECT_EQ(sink.outcome(), file("a.txt", "1"));
}

struct BoundaryCase {
    std::string content_type;
    std::optional<std::string> boundary;
};

// The value runs from the first "boundary=" to the next "boundary=" or to the end, with quotes,
// parameters and trailing blanks kept. The match is case-sensitive and the media type is not
// checked. Each header byte is taken as an ISO-8859-1 character, so byte E9 becomes the UTF-8
// bytes C3 A9.
TEST(BoundaryFromContentType, TakesTheTextUnchanged) {
    const BoundaryCase cases[] = {
        {"multipart/form-data; boundary=----WebKitFormBoundaryx1", "----WebKitFormBoundaryx1"},
        {"multipart/form-data; boundary=\"abc\"", "\"abc\""},
        {"multipart/form-data; boundary=abc; charset=utf-8", "abc; charset=utf-8"},
        {"text/plain; boundary=a boundary=b", "a "},
        {"multipart/form-data; boundary=", ""},
        {"multipart/form-data; Boundary=abc", std::nullopt},
        {"multipart/form-data", std::nullopt},
        {"", std::nullopt},
        // Header bytes are ISO-8859-1 characters; the boundary is their UTF-8.
        {"multipart/form-data; boundary=caf\xE9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(boundary_from_content_type(c.content_type), c.boundary) << c.content_type;
}

}  // namespace
}  // namespace quillbay
