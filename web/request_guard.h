#pragma once
// There is no login, so two checks keep other web sites out of the share:
// a request must name this computer in its Host header (a site cannot rebind
// its own domain name to the share's address), and a request that changes
// files must not come from another site's page.
#include <optional>
#include <string>
#include <string_view>

#include "http_request.h"

namespace quillbay {

// Whether the Host value names an IP address, localhost, or a name whose first
// label is this computer's host name. A missing Host is allowed.
bool host_is_allowed(std::string_view host_header, std::string_view own_host_name);

// Whether a request that changes files came from another site: a browser
// marks it "Sec-Fetch-Site: cross-site", or sends an Origin other than the
// address the request was sent to ("null" included).
bool is_cross_site(const RequestHead& head);

// The 403 message for a refused request, or nothing when it may go on.
std::optional<std::string> refusal(const RequestHead& head, std::string_view path, std::string_view own_host_name);

// This computer's host name (first label), lower case.
const std::string& own_host_name();

}  // namespace quillbay
