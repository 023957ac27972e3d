/*
 * Builds the bytes of HTTP/1.0 replies: a GMT date, a reason and an explanation text per status
 * code, header text limited to printable ISO-8859-1, a response head assembled line by line, and
 * the HTML error page with its matching head. ResponseHead starts with the status line, Server and
 * Date; add appends lines in call order; finish appends the closing empty line. error_head needs
 * the byte length of the page error_page returns for the same code and message.
 */
#include "http_response.h"

#include <cstdio>
#include <ctime>

#include "unicode.h"

namespace quillbay {

// Names come from fixed tables indexed by tm_wday (0 is Sunday) and tm_mon (0 is January). tm_year
// counts from 1900.
std::string http_date(std::chrono::system_clock::time_point when) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // The reentrant gmtime forms fill this local tm, so concurrent callers share no static buffer.
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    // A four-digit year gives 29 characters. snprintf cuts a longer result rather than writing
    // past the buffer.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[utc.tm_wday], utc.tm_mday,
                  MONTHS[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

std::string_view standard_reason(int code) {
    switch (code) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 414: return "Request-URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 505: return "HTTP Version Not Supported";
        // Any code not listed, including codes the parser never produces, gets "Unknown".
        default: return "Unknown";
    }
}

std::string_view code_explanation(int code) {
    switch (code) {
        case 400: return "Bad request syntax or unsupported method";
        case 403: return "Request forbidden -- authorization will not help";
        case 404: return "Nothing matches the given URI";
        case 409: return "Request conflict";
        case 414: return "URI is too long";
        case 431: return "The server is unwilling to process the request because its header fields are too large";
        case 500: return "Server got itself in trouble";
        case 501: return "Server does not support this operation";
        case 505: return "Cannot fulfill request";
        // 200 and unlisted codes have no explanation, so the page line ends with "NNN - .".
        default: return "";
    }
}

std::string scrub_for_head(std::string_view utf8) {
    std::string out;
    for (char32_t cp : utf8_decode_lossy(utf8)) {
        // Every code point below 0x20, DEL and the C1 controls 0x7F to 0x9F, and anything above
        // 0xFF become '?'. Any other code point becomes its single ISO-8859-1 byte: "é" (U+00E9)
        // gives the byte 0xE9, while "€" gives '?'.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp >= 0x100)
            out += '?';
        else
            out += static_cast<char>(cp);
    }
    return out;
}

ResponseHead::ResponseHead(int code, std::string_view reason, std::chrono::system_clock::time_point now) {
    text_ = "HTTP/1.0 " + std::to_string(code) + " " + scrub_for_head(reason) + "\r\n";
    add("Server", SERVER_NAME);
    add("Date", http_date(now));
}

ResponseHead& ResponseHead::add(std::string_view name, std::string_view value) {
    // Only the value is scrubbed; the name is written exactly as given.
    text_ += name;
    text_ += ": ";
    text_ += scrub_for_head(value);
    text_ += "\r\n";
    return *this;
}

std::string ResponseHead::finish() const { return text_ + "\r\n"; }

std::string error_page(int code, std::string_view message) {
    // Only &, < and > are replaced, since both texts land inside element content.
    auto escape = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else out += c;
        }
        return out;
    };
    const std::string code_text = std::to_string(code);
    return "<!DOCTYPE HTML>\n<html lang=\"en\">\n    <head>\n        <meta charset=\"utf-8\">\n"
           "        <title>Error response</title>\n    </head>\n    <body>\n        <h1>Error response</h1>\n"
           "        <p>Error code: " + code_text + "</p>\n"
           "        <p>Message: " + escape(message) + ".</p>\n"
           "        <p>Error code explanation: " + code_text + " - " + escape(code_explanation(code)) + ".</p>\n"
           "    </body>\n</html>\n";
}

std::string error_head(int code, std::string_view message, std::size_t page_length,
                       std::chrono::system_clock::time_point now) {
    // The message itself, scrubbed, becomes the reason phrase, and Connection: close ends the
    // exchange after the page.
    return ResponseHead(code, message, now)
        .add("Connection", "close")
        .add("Content-Type", "text/html;charset=utf-8")
        .add("Content-Length", std::to_string(page_length))
        .finish();
}

}  // namespace quillbay
