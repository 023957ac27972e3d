/*
 * Turns a UTF-8 file name into RFC 2047 encoded words. The B (base64) or Q form is chosen once for
 * the whole name, whichever is shorter. The name is then cut only at UTF-8 character boundaries
 * into pieces whose encoded length stays within the word limit. Each piece is wrapped as its own
 * "=?utf-8?...?=" word, and the words are joined by spaces.
 */
#include "encoded_words.h"

#include <vector>

namespace quillbay {
namespace {

constexpr std::size_t FIRST_WORD_LIMIT = 66;  // encoded characters in the first word
// The first word may hold one encoded character more than the later ones.
constexpr std::size_t LATER_WORD_LIMIT = 65;

// These bytes pass through Q encoding unchanged; a space becomes "_", and every other byte becomes
// "=XX".
bool q_literal(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '!' || byte == '*' || byte == '+' || byte == '/';
}

std::size_t q_length(std::string_view bytes) {
    std::size_t length = 0;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // "a b" counts 3, while a two-byte "é" counts 6.
        length += (q_literal(byte) || byte == ' ') ? 1 : 3;
    }
    return length;
}

// Rounds up to whole groups of four: 4 bytes give (4+2)/3*4 = 8.
std::size_t b_length(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

std::string base64(std::string_view bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and read out as four 6-bit indices. A final group of
        // one byte gives two characters and "==".
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[(value >> 18) & 63];
        out += ALPHABET[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? ALPHABET[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? ALPHABET[value & 63] : '=';
    }
    return out;
}

std::string q_encode(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (q_literal(byte)) {
            out += c;
        } else if (byte == ' ') {
            out += '_';
        } else {
            out += '=';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out;
}

// Length of the UTF-8 character starting with this byte (1 for a stray byte).
std::size_t character_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    // Continuation bytes 0x80–0xBF also count as 1.
    return 1;
}

}  // namespace

std::string encode_words(std::string_view name) {
    // Ties go to Q. For example, "a.txt": '.' costs 3 and the other letters 1 each, so q_length is
    // 7, while b_length(5) is 8, so Q is used.
    const bool use_b = b_length(name.size()) < q_length(name);
    auto encoded_length = [use_b](std::string_view piece) {
        return use_b ? b_length(piece.size()) : q_length(piece);
    };
    std::vector<std::string_view> pieces;
    std::size_t start = 0, end = 0;
    while (end < name.size()) {
        std::size_t next = end + character_length(static_cast<unsigned char>(name[end]));
        // A character cut short at the end of the name is clamped to the name's length.
        if (next > name.size()) next = name.size();
        const std::size_t limit = pieces.empty() ? FIRST_WORD_LIMIT : LATER_WORD_LIMIT;
        // If adding this character would push the current piece over the limit, the piece ends
        // just before it. `end > start` lets a single character that is over the limit still form
        // a piece of its own instead of an empty piece.
        if (end > start && encoded_length(name.substr(start, next - start)) > limit) {
            pieces.push_back(name.substr(start, end - start));
            start = end;
        }
        end = next;
    }
    if (end > start || pieces.empty()) pieces.push_back(name.substr(start, end - start));

    std::string out;
    for (const auto piece : pieces) {
        if (!out.empty()) out += ' ';
        out += use_b ? "=?utf-8?b?" + base64(piece) + "?=" : "=?utf-8?q?" + q_encode(piece) + "?=";
    }
    return out;
}

}  // namespace quillbay
