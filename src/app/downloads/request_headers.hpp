// The headers of one download request: the web view's cookies, the page's user agent and a
// Referer under the strict-origin-when-cross-origin rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/downloads/http_client.hpp"
#include "shell/types.hpp"
#include "shell/url/url.hpp"

namespace orlo {

// No byte below 0x20 other than tab, and no 0x7F.
bool is_valid_header_value(std::string_view value);

// Each cookie as "name=value", in list order.
std::vector<std::string> format_cookie_pairs(const std::vector<shell::Cookie>& cookies);
// The Cookie header value: the pairs joined with "; "; none for no cookies or an unusable
// value.
std::optional<std::string> cookie_header_value(const std::vector<shell::Cookie>& cookies);

// The page address as the referrer source, only when it has the origin of the page the web
// view shows now (an http or https page): a page cannot name a referrer of another origin.
std::optional<std::string> same_origin_page_url(const std::optional<std::string>& page_url,
                                                const std::optional<std::string>& current_url);

// The Referer value for a request to `target` from the source address: the full address
// (without credentials and fragment) for the same origin, the origin and "/" across origins,
// nothing from https to http.
std::optional<std::string> referrer_value(const std::optional<std::string>& source,
                                          const shell::Url& target);

// The complete header set of one request.
std::vector<HttpHeader> build_download_headers(const std::optional<std::string>& cookie,
                                               const std::optional<std::string>& user_agent,
                                               const std::optional<std::string>& referrer_source,
                                               const shell::Url& target);

}  // namespace orlo
