// Encoded words of a download's file name: whatever the name, every word
// stays within its alphabet and length, no word cuts a character in two, and
// decoding the words gives the name back byte for byte. Built into the
// download head, the name can start no header of its own.
#include <chrono>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "web/encoded_words.h"
#include "web/http_response.h"
#include "web/unicode.h"
#include "web/url.h"

using namespace quillbay;

namespace {

// Only upper-case digits count, so a lower-case escape in a Q word fails the check instead of
// being decoded.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64, decoded strictly. Each group of four letters holds 24 bits, from which three
// bytes are taken, minus one byte per '=' of padding. For example, "QQ==" builds the value
// 0x410000 with padding 2 and yields the single byte 'A'.
std::string decode_b(std::string_view text) {
    FUZZ_CHECK(text.size() % 4 == 0);
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned value = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only at the very end, after at least two letters.
                FUZZ_CHECK(i + 4 == text.size() && k >= 2);
                ++padding;
                value <<= 6;
                continue;
            }
            // A letter that follows '=' within the group is refused here.
            FUZZ_CHECK(padding == 0 && base64_value(c) >= 0);
            value = (value << 6) | static_cast<unsigned>(base64_value(c));
        }
        out += static_cast<char>((value >> 16) & 0xFF);
        if (padding < 2) out += static_cast<char>((value >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(value & 0xFF);
    }
    return out;
}

bool q_literal(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '!' ||
           c == '*' || c == '+' || c == '/';
}

// In this decoding '_' stands for a space and "=XY" for the byte with hex value XY. Any other
// character must be one of the literal set. For example, "a_=3D" decodes to "a =".
std::string decode_q(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            FUZZ_CHECK(i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0);
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(q_literal(text[i]));
            out += text[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string words = encode_words(name);

    std::vector<std::string_view> split;
    // The words are split on single spaces; two spaces in a row would produce an empty word, which
    // the form check below refuses.
    for (std::string_view rest = words;;) {
        const auto space = rest.find(' ');
        split.push_back(rest.substr(0, space));
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    std::string decoded;
    char encoding = 0;
    for (std::size_t i = 0; i < split.size(); ++i) {
        const std::string_view word = split[i];
        // The frame is "=?utf-8?", the encoding letter at index 8, '?' at index 9, then the text,
        // then "?=". That makes twelve characters of frame, and the text is whatever lies between
        // them.
        FUZZ_CHECK(word.size() >= 12 && word.substr(0, 8) == "=?utf-8?" && word[9] == '?' &&
                   word.substr(word.size() - 2) == "?=");
        // One encoding for the whole name.
        if (i == 0) encoding = word[8];
        FUZZ_CHECK(word[8] == encoding && (encoding == 'b' || encoding == 'q'));
        const std::string_view text = word.substr(10, word.size() - 12);
        FUZZ_CHECK(text.size() <= (i == 0 ? 66u : 65u));
        const std::string piece = encoding == 'b' ? decode_b(text) : decode_q(text);
        // Only the first word may decode to nothing; this is what covers the empty name, since the
        // split always produces at least one word.
        FUZZ_CHECK(i == 0 || !piece.empty());
        // A word never ends inside a character that the name spells whole.
        if (is_valid_utf8(name)) FUZZ_CHECK(is_valid_utf8(piece));
        decoded += piece;
    }
    FUZZ_CHECK(decoded == name);

    // The name enters the head twice: as the quoted encoded words and percent-encoded in
    // filename*.
    const std::string head =
        ResponseHead(200, "OK", std::chrono::system_clock::now())
            .add("Content-Disposition", "attachment; filename=\"" + words + "\"; filename*=UTF-8''" + url_encode(name))
            .finish();
    // A CR must begin a CR LF, and every other byte must be printable ASCII, so a raw control
    // byte, a lone CR or a lone LF fails. The line-end count must match the fixed head exactly, so
    // a header line started through the name would show up as an extra one.
    std::size_t line_ends = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c == '\r' && i + 1 < head.size() && head[i + 1] == '\n') {
            ++line_ends;
            ++i;
            continue;
        }
        FUZZ_CHECK(c >= 0x20 && c < 0x7F);
    }
    FUZZ_CHECK(line_ends == 5);
    return 0;
}
