// Which addresses belong to the application's own site: the same test as the page scripts' link
// policy, for the decisions the program makes natively (the last address, links that leave a
// page of another site).
#pragma once

#include <string>
#include <string_view>

namespace orlo {

// The configured site: the first window's address and its pattern of internal addresses.
struct SiteRule {
  std::string url;
  std::string internal_url_regex;
};

// The registrable part of a host name ("mail.example.co.uk" -> "example.co.uk").
std::string root_domain(std::string_view hostname);

// Whether `url` belongs to the site of `base`. A pattern (ECMAScript syntax, matched anywhere in
// the address) decides alone; without one, or when it does not compile, equal host names or host
// names of the same root domain are internal. An address that does not parse is not.
bool is_internal_address(const std::string& url, const std::string& base,
                         const std::string& pattern);

// Whether `url` belongs to the configured site.
inline bool is_site_address(const SiteRule& site, const std::string& url) {
  return is_internal_address(url, site.url, site.internal_url_regex);
}

}  // namespace orlo
