// The two encodings of the page: URL encoding stays within its alphabet and
// decodes back to the bytes it was given; HTML escaping leaves nothing that
// could open a tag or close an attribute, and unescapes back.
#include <string>

#include "fuzz_check.h"
#include "web/url.h"

using namespace quillbay;

namespace {

// Only digits and capital A to F pass, so an escape written in lower case, such as %2f, fails the
// check below.
bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The bytes url_encode may leave as they are; '/' is one of them, so it passes through unescaped.
bool stays(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '~' || c == '/';
}

// Undoes just the five entities listed, so any '&' in the escaped text that begins none of them
// fails the check; "a&lt;b" gives "a<b".
std::string html_unescape(std::string_view text) {
    static constexpr std::pair<std::string_view, char> ENTITIES[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#x27;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        bool known = false;
        for (const auto& [entity, c] : ENTITIES) {
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                // One less than the entity's length, because the loop's own increment steps past
                // the final ';'.
                i += entity.size() - 1;
                known = true;
                break;
            }
        }
        FUZZ_CHECK(known);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string encoded = url_encode(input);
    std::size_t escapes = 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            // Each '%' must be followed by two capital hex digits, which the index then skips.
            FUZZ_CHECK(i + 2 < encoded.size() && is_upper_hex(encoded[i + 1]) && is_upper_hex(encoded[i + 2]));
            ++escapes;
            i += 2;
        } else {
            FUZZ_CHECK(stays(encoded[i]));
        }
    }
    // Every escape adds two characters: "a b" (3 bytes) becomes "a%20b" (5 = 3 + 2·1).
    FUZZ_CHECK(encoded.size() == input.size() + 2 * escapes);
    // The encoded text decodes back to the input whichever value the flag is given.
    FUZZ_CHECK(percent_decode_bytes(encoded, false) == input);
    FUZZ_CHECK(percent_decode_bytes(encoded, true) == input);

    const std::string escaped = html_escape(input);
    // None of these four characters may survive escaping, whatever the input holds.
    FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos);
    FUZZ_CHECK(html_unescape(escaped) == input);
    return 0;
}
