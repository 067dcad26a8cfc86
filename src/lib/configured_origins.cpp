/*
 * Builds a URL pattern for the origin of each web window's configured address and grants those
 * origins remote access. It does this by adding a capability made from the embedded capability
 * document. Any window whose address gives no literal http or https origin makes the whole step
 * fail.
 */
#include "lib/configured_origins.hpp"

#include <algorithm>
#include <string>

#include "shell/acl/capability.hpp"
#include "shell/url/url.hpp"
#include "shell/url/url_pattern.hpp"
#include "util/embedded.hpp"

namespace orlo {

namespace {

// The pattern text for the origin of one web window's address.
shell::Result<std::string> origin_pattern(const std::string& address) {
  auto url = shell::Url::parse(address);
  if (!url) return url.error();
  // A file address has an empty host, which counts as none here.
  const auto host = url->host();
  if (!host || host->empty()) return shell::Error("Remote IPC requires a hostname");
  const std::string scheme = url->scheme();
  if (scheme != "http" && scheme != "https")
    return shell::Error("Remote IPC requires a literal HTTP or HTTPS origin");
  // Characters that would turn the host into pattern syntax.
  if (host->find_first_of("*?(){}\\") != std::string::npos)
    return shell::Error("Remote IPC requires a literal HTTP or HTTPS origin");
  const std::string port = url->port() ? ":" + std::to_string(*url->port()) : std::string();
  std::string escaped_host;
  for (char c : *host) {
    // Colons, as in a bracketed IPv6 host, get a backslash so the pattern parser reads them as
    // plain text.
    if (c == ':') escaped_host += '\\';
    escaped_host += c;
  }
  std::string pattern = scheme + "://" + escaped_host + port + "/*";
  // Parsing only checks that the pattern compiles; the text is what is returned.
  if (auto compiled = shell::UrlPattern::parse(pattern); !compiled) return compiled.error();
  return pattern;
}

}  // namespace

shell::Result<std::vector<std::string>> remote_origin_patterns(const OrloConfig& config) {
  std::vector<std::string> patterns;
  for (const auto& window : config.windows) {
    if (window.url_type != "web") continue;
    auto pattern = origin_pattern(window.url);
    // The first bad window aborts the list, and equal patterns from several windows are kept once,
    // in first-seen order.
    if (!pattern) return pattern.error();
    if (std::find(patterns.begin(), patterns.end(), *pattern) == patterns.end())
      patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

shell::Status add_configured_origins(shell::App& app, const OrloConfig& config) {
  auto patterns = remote_origin_patterns(config);
  if (!patterns) return patterns.error();
  // Without web windows, no capability is added and the step succeeds.
  if (patterns->empty()) return shell::ok();
  auto grant = shell::parse_capability(embedded::capability_json());
  if (!grant) return grant.error();
  grant->identifier = "orlo-configured-origins";
  grant->local = false;
  grant->remote_urls = std::move(*patterns);
  return app.authority().add_capability(*grant);
}

}  // namespace orlo
