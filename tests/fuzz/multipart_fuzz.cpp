// The upload body arrives in pieces of any size. Fed whole or cut at random
// points, the scanner must find the same file with the same bytes; and a form
// built the way a browser builds it gives back its file unchanged.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "web/multipart.h"

using namespace quillbay;

namespace {

// Everything the scanner told its sink, with neighbouring file bytes joined,
// so that two runs compare whatever pieces the bytes came in.
class Recorder final : public MultipartSink {
public:
    void begin_file(const FilePart& part) override {
        FUZZ_CHECK(!ended_);
        FUZZ_CHECK(!part.name.empty() && part.name.find_first_of("/\\\"") == std::string::npos);
        events_.push_back("begin " + part.name + (part.name_too_long ? " (too long)" : ""));
        open_ = true;
    }
    void file_bytes(std::string_view bytes) override {
        FUZZ_CHECK(open_);
        if (bytes.empty()) return;
        if (!joining_) events_.emplace_back("bytes ");
        events_.back().append(bytes);
        joining_ = true;
    }
    void end_file() override {
        FUZZ_CHECK(open_);
        events_.emplace_back("end");
        open_ = false;
        ended_ = true;
        joining_ = false;
    }
    void abandon_file() override {
        FUZZ_CHECK(open_);
        events_.emplace_back("abandon");
        open_ = false;
        joining_ = false;
    }

    std::vector<std::string> events_;
    bool open_ = false;
    bool ended_ = false;
    bool joining_ = false;
};

std::vector<std::string> scan(std::string_view boundary, std::string_view body, fuzz::Random* cuts) {
    Recorder recorder;
    MultipartScanner scanner(boundary, recorder);
    while (!body.empty()) {
        // Mostly small pieces, the size a delimiter can be cut at.
        std::size_t piece = body.size();
        if (cuts) piece = 1 + (cuts->below(4) == 0 ? cuts->below(body.size()) : cuts->below(std::min<std::size_t>(body.size(), 8)));
        scanner.feed(body.substr(0, piece));
        body.remove_prefix(piece);
    }
    scanner.finish();
    FUZZ_CHECK(scanner.done() == recorder.ended_);
    FUZZ_CHECK(!recorder.open_);
    return recorder.events_;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputStream stream(data, size);
    const std::uint8_t boundary_length = stream.byte() % 24;
    const std::string_view boundary_text = stream.take(boundary_length);
    const std::string_view body = stream.rest();

    // The boundary comes from a Content-Type header, any bytes at all.
    const auto boundary = boundary_from_content_type("multipart/form-data; boundary=" + std::string(boundary_text));
    FUZZ_CHECK(boundary.has_value());

    const auto whole = scan(*boundary, body, nullptr);
    fuzz::Random cuts(fuzz::hash_bytes(body));
    FUZZ_CHECK(scan(*boundary, body, &cuts) == whole);
    FUZZ_CHECK(scan(*boundary, body, &cuts) == whole);
    std::size_t file_bytes = 0;
    for (const auto& event : whole)
        if (event.starts_with("bytes ")) file_bytes += event.size() - 6;
    FUZZ_CHECK(file_bytes <= body.size());

    // The body as a browser sends it, with the fuzzed bytes as the file.
    const std::string chosen = "----QuillbayFuzz7MA4YWxk";
    if (body.find("--" + chosen) == std::string_view::npos) {
        const std::string form = "--" + chosen +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dir/报告 1.txt\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n" +
                                 std::string(body) + "\r\n--" + chosen + "--\r\n";
        const std::vector<std::string> expected = body.empty()
            ? std::vector<std::string>{"begin 报告 1.txt", "end"}
            : std::vector<std::string>{"begin 报告 1.txt", "bytes " + std::string(body), "end"};
        FUZZ_CHECK(scan(chosen, form, nullptr) == expected);
        FUZZ_CHECK(scan(chosen, form, &cuts) == expected);
    }
    return 0;
}
