/*
 * Decides whether an address belongs to a site, by a configured pattern or by comparing host names
 * and their registrable domains. is_internal_address tries the compiled pattern first and
 * otherwise compares the host names parsed from both addresses; root_domain splits a host into
 * labels and keeps the last two, or three when the last two form a listed suffix.
 */
#include "app/navigation/internal_address.hpp"

#include <array>
#include <optional>
#include <regex>
#include <vector>

#include "shell/url/url.hpp"

namespace orlo {

namespace {

// Two-label suffixes under which a registrable domain has three labels; the page scripts keep
// the same list.
constexpr std::array<std::string_view, 20> kMultiPartSuffixes{
    "co.uk",  "org.uk", "ac.uk",  "gov.uk",    "com.au",    "net.au",   "org.au",
    "co.jp",  "ne.jp",  "or.jp",  "co.kr",     "co.in",     "com.br",   "com.cn",
    "com.tw", "com.hk", "com.sg", "github.io", "gitlab.io", "pages.dev"};

// An empty pattern and one that fails to compile both give none, and the caller then uses the host
// rule instead.
std::optional<std::regex> compile(const std::string& pattern) {
  if (pattern.empty()) return std::nullopt;
  try {
    return std::regex(pattern, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    return std::nullopt;
  }
}

std::optional<std::string> hostname_of(const std::string& text) {
  auto url = shell::Url::parse(text);
  if (!url) return std::nullopt;
  return url->hostname();
}

}  // namespace

std::string root_domain(std::string_view hostname) {
  std::string host(hostname);
  // Only ASCII letters are lowered, so root comparison ignores case just for those.
  for (auto& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::vector<std::string> labels;
  size_t start = 0;
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    if (dot == std::string::npos) dot = host.size();
    // Empty labels are skipped: "a..b." gives the labels a and b, and an empty host gives none.
    if (dot > start) labels.push_back(host.substr(start, dot - start));
    start = dot + 1;
  }
  // A host of one label or none comes back as the lowered input, e.g. "LocalHost" gives
  // "localhost".
  if (labels.size() <= 1) return host;
  const std::string last_two = labels[labels.size() - 2] + "." + labels.back();
  for (std::string_view suffix : kMultiPartSuffixes)
    if (labels.size() >= 3 && suffix == last_two) return labels[labels.size() - 3] + "." + last_two;
  return last_two;
}

bool is_internal_address(const std::string& url, const std::string& base,
                         const std::string& pattern) {
  if (auto regex = compile(pattern)) return std::regex_search(url, *regex);
  auto target = hostname_of(url);
  auto site = hostname_of(base);
  if (!target || !site) return false;
  // Listed hosting suffixes keep tenants apart: "a.github.io" and "b.github.io" have different
  // roots and are not internal to each other.
  return *target == *site || root_domain(*target) == root_domain(*site);
}

}  // namespace orlo
