/*
 * UTF-8 decoding, validation and encoding, Latin-1 conversion and locale-free lower-casing.
 * decode_one is the single decoder: it reads one character at a given index and moves that index
 * forward, and the lossy, dropping and validating walkers differ only in what they do when it
 * fails. utf8_append is the single encoder that the other conversions build on. unicode_lower
 * tries ASCII first, then the single-character table, then the multi-character table.
 */
#include "unicode.h"

#include <algorithm>
#include <utility>

namespace quillbay {
namespace {

#include "unicode_lower_table.inc"

constexpr char32_t REPLACEMENT = 0xFFFD;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Decodes one character at bytes[i]. Returns the code point (or nothing for an
// invalid sequence) and advances i past the character or past the maximal
// invalid subpart, which the Unicode standard counts as one replacement.
bool decode_one(std::string_view bytes, std::size_t& i, char32_t& out) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    }
    int length = 0;
    // These bounds check only the second byte. E0 and F0 raise the low bound to reject overlong
    // forms, ED lowers the high bound to reject surrogates, and F4 lowers it to stop above
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (in_range(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (in_range(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Continuation bytes 80–BF and leads C0, C1 or F5–FF are consumed alone, so each one
        // yields one replacement.
        ++i;
        return false;
    }
    // The mask keeps the lead's payload bits: 0x1F for length 2, 0x0F for length 3 and 0x07 for
    // length 4.
    char32_t cp = lead & (0xFF >> (length + 1));
    std::size_t j = i + 1;
    for (int k = 1; k < length; ++k, ++j) {
        if (j >= bytes.size()) {
            // A sequence cut off by the end of the input consumes everything left and counts as
            // one replacement.
            i = j;
            return false;
        }
        const auto byte = static_cast<unsigned char>(bytes[j]);
        const bool ok = k == 1 ? in_range(byte, low, high) : in_range(byte, 0x80, 0xBF);
        if (!ok) {
            // The bad byte is left unconsumed, so it starts the next decode: E2 41 gives one
            // replacement, then 'A'.
            i = j;
            return false;
        }
        cp = (cp << 6) | (byte & 0x3F);
    }
    i = j;
    out = cp;
    return true;
}

}  // namespace

std::u32string utf8_decode_lossy(std::string_view bytes) {
    std::u32string out;
    // Each character takes at least one byte, so the byte count is an upper bound on the output
    // length.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        out += decode_one(bytes, i, cp) ? cp : REPLACEMENT;
    }
    return out;
}

std::string utf8_drop_invalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        if (decode_one(bytes, i, cp)) utf8_append(out, cp);
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        if (!decode_one(bytes, i, cp)) return false;
    }
    return true;
}

void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // For U+1F600 this gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8_encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) utf8_append(out, cp);
    return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Each byte's value is its code point, so 0xE9 becomes C3 A9.
    for (char c : bytes) utf8_append(out, static_cast<unsigned char>(c));
    return out;
}

std::string utf8_to_latin1_lossy(std::string_view utf8) {
    std::string out;
    // Invalid input first becomes U+FFFD, which is above 0xFF, so it turns into '?'.
    for (char32_t cp : utf8_decode_lossy(utf8)) out += cp < 0x100 ? static_cast<char>(cp) : '?';
    return out;
}

std::u32string unicode_lower(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            // Adding 32 maps 'A' (0x41) to 'a' (0x61).
            out += (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
            continue;
        }
        // The binary search needs LOWER_SINGLE sorted by its first member.
        const auto single = std::lower_bound(std::begin(LOWER_SINGLE), std::end(LOWER_SINGLE), cp,
                                             [](const auto& entry, char32_t key) { return entry.first < key; });
        if (single != std::end(LOWER_SINGLE) && single->first == cp) {
            out += single->second;
            continue;
        }
        bool multi_found = false;
        // The scan has no break, so every matching entry appends, and zero slots in to are
        // skipped.
        for (const auto& entry : LOWER_MULTI) {
            if (entry.from != cp) continue;
            for (char32_t to : entry.to)
                if (to != 0) out += to;
            multi_found = true;
        }
        // Code points found in neither table pass through unchanged.
        if (!multi_found) out += cp;
    }
    return out;
}

}  // namespace quillbay
