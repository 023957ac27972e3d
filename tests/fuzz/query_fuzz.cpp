// Request targets and query values from any client: splitting never fails,
// every value comes out as valid UTF-8 and is decoded exactly once, and a
// value the page encoded arrives unchanged.
#include "fuzz_check.h"
#include "web/unicode.h"
#include "web/url.h"

using namespace quillbay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const SplitTarget split = split_target(input);
    FUZZ_CHECK(split.path.find_first_of("?#") == std::string::npos);
    FUZZ_CHECK(split.query.find('#') == std::string::npos);
    FUZZ_CHECK(split.path.size() <= input.size() && split.query.size() <= input.size());

    const auto fields = parse_query(split.query);
    std::size_t separators = 0;
    for (char c : split.query) separators += c == '&';
    FUZZ_CHECK(fields.size() <= separators + 1);
    for (const auto& field : fields) {
        FUZZ_CHECK(!field.value.empty());
        FUZZ_CHECK(is_valid_utf8(field.name) && is_valid_utf8(field.value));
    }
    // The first value of a name counts.
    for (const auto& field : fields) {
        FUZZ_CHECK(query_value(fields, field.name).has_value());
        if (&field == &fields.front()) FUZZ_CHECK(*query_value(fields, field.name) == field.value);
    }

    // Any text, encoded as the page encodes it, arrives as it was; encoded
    // twice, it arrives encoded once.
    const std::string text = utf8_encode(utf8_decode_lossy(input));
    if (!text.empty()) {
        const std::string once = url_encode(text);
        const auto sent = parse_query("x=1&v=" + once + "&v=second&w=" + url_encode(once));
        FUZZ_CHECK(query_value(sent, "v") == text);
        FUZZ_CHECK(query_value(sent, "w") == once);
        const auto routed = split_target("/download?file=" + once + "#frag");
        FUZZ_CHECK(routed.path == "/download");
        FUZZ_CHECK(query_value(parse_query(routed.query), "file") == text);
    }
    return 0;
}
