/*
 * Builds the headers of a download request: a Cookie line from cookies, the User-Agent, and a
 * Referer derived from the source page under origin and downgrade rules. Values built here are
 * checked with is_valid_header_value, and one that fails is left out rather than failing the
 * request.
 */
#include "app/downloads/request_headers.hpp"

namespace orlo {

namespace {
bool is_http_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }
}  // namespace

bool is_valid_header_value(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes other than tab, and DEL, are rejected, so CR or LF cannot split a header;
    // bytes from 0x80 up pass, so UTF-8 text is allowed.
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

std::vector<std::string> format_cookie_pairs(const std::vector<shell::Cookie>& cookies) {
  std::vector<std::string> pairs;
  pairs.reserve(cookies.size());
  for (const auto& cookie : cookies) pairs.push_back(cookie.name + "=" + cookie.value);
  return pairs;
}

std::optional<std::string> cookie_header_value(const std::vector<shell::Cookie>& cookies) {
  // No cookies gives none, so no Cookie header is sent; e.g. a=1 and b=2 join as "a=1; b=2".
  if (cookies.empty()) return std::nullopt;
  std::string value;
  for (const auto& pair : format_cookie_pairs(cookies)) {
    if (!value.empty()) value += "; ";
    value += pair;
  }
  if (!is_valid_header_value(value)) return std::nullopt;
  return value;
}

std::optional<std::string> same_origin_page_url(const std::optional<std::string>& page_url,
                                                const std::optional<std::string>& current_url) {
  if (!page_url || !current_url) return std::nullopt;
  auto page = shell::Url::parse(*page_url);
  auto current = shell::Url::parse(*current_url);
  // Only an http or https current page lends a URL, and only when the page URL has its origin; the
  // page's href is returned.
  if (!page || !current || !is_http_scheme(current->scheme())) return std::nullopt;
  if (page->origin() != current->origin()) return std::nullopt;
  return page->href();
}

std::optional<std::string> referrer_value(const std::optional<std::string>& source,
                                          const shell::Url& target) {
  if (!source) return std::nullopt;
  auto parsed = shell::Url::parse(*source);
  if (!parsed || !is_http_scheme(parsed->scheme()) || !is_http_scheme(target.scheme()))
    return std::nullopt;
  const shell::Url cleaned = parsed->without_credentials().without_fragment();
  std::string value;
  if (cleaned.origin() == target.origin()) {
    value = cleaned.href();
  } else if (cleaned.scheme() == "https" && target.scheme() == "http") {
    return std::nullopt;
  } else {
    value = cleaned.origin() + "/";
  }
  if (!is_valid_header_value(value)) return std::nullopt;
  return value;
}

std::vector<HttpHeader> build_download_headers(const std::optional<std::string>& cookie,
                                               const std::optional<std::string>& user_agent,
                                               const std::optional<std::string>& referrer_source,
                                               const shell::Url& target) {
  std::vector<HttpHeader> headers;
  if (cookie) headers.push_back({"Cookie", *cookie});
  if (user_agent && is_valid_header_value(*user_agent))
    headers.push_back({"User-Agent", *user_agent});
  if (auto referrer = referrer_value(referrer_source, target))
    headers.push_back({"Referer", *referrer});
  return headers;
}

}  // namespace orlo
