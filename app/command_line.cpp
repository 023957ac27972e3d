/*
 * Turns the argument words into a ParsedArguments. Port options are pulled out wherever they
 * stand, and the remaining words are joined with single spaces into one folder path.
 * parse_port_value decodes UTF-8, trims Unicode blanks and reads a signed decimal number whose
 * digits may come from any script in the zero table, saturating instead of overflowing. The path
 * is tested through the caller's PathExists and reported through its LineSink, so the parser
 * itself touches no file system or stream.
 */
#include "command_line.h"

#include <algorithm>
#include <limits>

#include "web/unicode.h"

namespace quillbay {
namespace {

// The zero of every run of ten decimal digits in Unicode.
constexpr char32_t DIGIT_ZEROS[] = {
    0x30,    0x660,   0x6f0,   0x7c0,   0x966,   0x9e6,   0xa66,   0xae6,   0xb66,   0xbe6,   0xc66,
    0xce6,   0xd66,   0xde6,   0xe50,   0xed0,   0xf20,   0x1040,  0x1090,  0x17e0,  0x1810,  0x1946,
    0x19d0,  0x1a80,  0x1a90,  0x1b50,  0x1bb0,  0x1c40,  0x1c50,  0xa620,  0xa8d0,  0xa900,  0xa9d0,
    0xa9f0,  0xaa50,  0xabf0,  0xff10,  0x104a0, 0x10d30, 0x11066, 0x110f0, 0x11136, 0x111d0, 0x112f0,
    0x11450, 0x114d0, 0x11650, 0x116c0, 0x11730, 0x118e0, 0x11950, 0x11c50, 0x11d50, 0x11da0, 0x16a60,
    0x16ac0, 0x16b50, 0x1d7ce, 0x1d7d8, 0x1d7e2, 0x1d7ec, 0x1d7f6, 0x1e140, 0x1e2f0, 0x1e950, 0x1fbf0};

// Scans the table in order. A code point seven past any listed zero gives 7, and -1 means "not a
// decimal digit", which makes the whole parse fail.
int digit_value(char32_t cp) {
    for (char32_t zero : DIGIT_ZEROS)
        if (cp >= zero && cp < zero + 10) return static_cast<int>(cp - zero);
    return -1;
}

// Blanks are tested as code points, not bytes. They are used only to trim the two ends of a port
// value, never inside it.
bool is_blank(char32_t cp) {
    return cp == ' ' || (cp >= '\t' && cp <= '\r') || (cp >= 0x1C && cp <= 0x1F) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Only A to Z are folded, so "--PORT" and "-P" match while any non-ASCII letter is left as it is.
std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

bool is_port_option(const std::string& word) {
    const auto lower = lower_ascii(word);
    return lower == "-p" || lower == "--port";
}

// Drops every leading and trailing single or double quote, not one matched pair. A word of quotes
// only becomes empty.
std::string strip_quotes(const std::string& text) {
    const auto first = text.find_first_not_of("'\"");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of("'\"");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<long long> parse_port_value(const std::string& word) {
    auto text = utf8_decode_lossy(word);
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    bool negative = false;
    // Only one sign is taken, so "+-5" fails at the digit test.
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) negative = text[begin++] == '-';
    // A lone sign or an all-blank word is not a number.
    if (begin == end) return std::nullopt;
    long long value = 0;
    bool previous_was_digit = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == '_') {
            // An underscore must follow a digit and must not be last. "1_000" gives 1000, while
            // "1__2", "_1" and "1_" fail.
            if (!previous_was_digit || i + 1 == end) return std::nullopt;
            previous_was_digit = false;
            continue;
        }
        const int digit = digit_value(text[i]);
        if (digit < 0) return std::nullopt;
        // Saturate: a number this large is out of range whatever its digits.
        value = value > (std::numeric_limits<long long>::max() - digit) / 10 ? std::numeric_limits<long long>::max()
                                                                             : value * 10 + digit;
        previous_was_digit = true;
    }
    if (!previous_was_digit) return std::nullopt;
    // The saturated maximum negates without overflow, so a huge negative value comes out as minus
    // the maximum.
    return negative ? -value : value;
}

ParsedArguments parse_arguments(const std::vector<std::string>& words, const PathExists& exists,
                                const LineSink& out) {
    ParsedArguments parsed;
    parsed.auto_start = true;
    std::vector<std::string> list = words;
    std::size_t i = 0;
    while (i < list.size()) {
        // A trailing option with no value after it is not matched and stays as a path word.
        if (is_port_option(list[i]) && i + 1 < list.size()) {
            if (const auto port = parse_port_value(list[i + 1])) {
                parsed.initial_port = *port;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i), list.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            } else {
                // Only the option is erased and i steps past the bad value, so that value stays as
                // a path word. For example, ["My", "-p", "x", "Docs"] warns about x and joins "My
                // x Docs".
                out("警告：无效的端口号 " + list[i + 1] + "，将使用默认端口");
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                ++i;
            }
        } else {
            ++i;
        }
    }
    // With no path words left, no path is set and auto_start is cleared, even when a port was
    // parsed.
    if (list.empty()) {
        parsed.auto_start = false;
        return parsed;
    }
    std::string joined;
    for (std::size_t k = 0; k < list.size(); ++k) joined += (k ? " " : "") + list[k];
    joined = strip_quotes(joined);
    // The existence test runs on the joined, unquoted text, so a folder name with spaces that was
    // split across words is found again.
    if (exists(joined)) {
        out("解析到路径参数：" + joined);
        parsed.initial_path = joined;
    } else {
        out("警告：路径 " + joined + " 不存在，将使用默认路径");
        parsed.named_missing_path = true;
        parsed.auto_start = false;
    }
    return parsed;
}

}  // namespace quillbay
