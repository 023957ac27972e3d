/*
 * Decides whether a request may be served, using its Host, Origin and Sec-Fetch-Site headers.
 * refusal is the entry point: it checks any Host value with host_is_allowed, and only for the
 * three paths that change files does it also ask is_cross_site. Host values are trimmed, stripped
 * of their port and compared in ASCII lower case; own_host_name works out this machine's name once
 * and keeps it for the rest of the process.
 */
#include "request_guard.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <unistd.h>
#endif

#include <algorithm>

namespace quillbay {
namespace {

// Only ASCII A to Z are lowered; every other byte, UTF-8 included, passes unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool is_ipv4(std::string_view text) {
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + (text[digits] - '0');
            if (++digits > 3) return false;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        text.remove_prefix(digits);
        if (text.empty()) return parts == 4;
        if (text.front() != '.' || parts == 4) return false;
        text.remove_prefix(1);
    }
}

// Only the brackets and the character set are checked, not the address's shape; "[::1]" passes.
bool is_bracketed_ipv6(std::string_view text) {
    if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
}

// The host part of a Host value, without the port.
std::string_view host_part(std::string_view value) {
    if (!value.empty() && value.front() == '[') {
        const auto close = value.find(']');
        return close == std::string_view::npos ? value : value.substr(0, close + 1);
    }
    // The last colon starts the port: "mybox.lan:8080" gives "mybox.lan", while a bracketed value
    // is cut after its "]" above, so "[::1]:8080" gives "[::1]".
    const auto colon = value.rfind(':');
    return colon == std::string_view::npos ? value : value.substr(0, colon);
}

}  // namespace

bool host_is_allowed(std::string_view host_header, std::string_view own_name) {
    const std::string_view host = host_part(trim(host_header));
    if (host.empty()) return true;
    if (is_ipv4(host) || is_bracketed_ipv6(host)) return true;
    const std::string name = lower(host);
    const std::string first_label = name.substr(0, name.find('.'));
    // "localhost.example.org" has the same first label but is refused; only the whole name, with
    // or without a final dot, counts.
    if (first_label == "localhost" && (name == "localhost" || name == "localhost.")) return true;
    // With no known own name nothing else passes; otherwise "MyBox.lan" matches own name "mybox".
    return !own_name.empty() && first_label == lower(own_name);
}

bool is_cross_site(const RequestHead& head) {
    if (const auto site = head.header("Sec-Fetch-Site"); site && lower(trim(*site)) == "cross-site") return true;
    const auto origin = head.header("Origin");
    if (!origin) return false;
    const auto host = head.header("Host");
    if (!host) return true;  // an Origin that cannot be matched to anything
    return lower(trim(*origin)) != "http://" + lower(trim(*host));
}

std::optional<std::string> refusal(const RequestHead& head, std::string_view path, std::string_view own_name) {
    if (const auto host = head.header("Host"); host && !host_is_allowed(*host, own_name))
        return std::string("Host not allowed");
    const bool changes_files = path == "/delete" || path == "/rename" || path == "/upload";
    if (changes_files && is_cross_site(head)) return std::string("Cross-site request refused");
    return std::nullopt;
}

const std::string& own_host_name() {
    static const std::string name = [] {
        char buffer[256] = {};
        // The last byte of the zeroed buffer is never written, so a cut name stays terminated; on
        // failure the name is empty and matches no host.
        if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
        std::string text = lower(buffer);
        return text.substr(0, text.find('.'));
    }();
    return name;
}

}  // namespace quillbay
