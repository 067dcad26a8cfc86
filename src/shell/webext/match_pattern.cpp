/*
 * Parses URLs into scheme, host, port and path, and matches them against extension match patterns.
 * split_url gives the UrlParts that MatchPattern::matches compares field by field. glob_matches
 * handles the path with "*" as its only wildcard. MatchPattern::covers decides whether every URL
 * admitted by one pattern is also admitted by another. MatchPatternSet keeps the patterns that
 * parse, matches when any of them matches, and covers when any of them covers.
 */
#include "shell/webext/match_pattern.hpp"

#include <algorithm>
#include <cctype>

#include "shell/url/encoding.hpp"

namespace orlo::shell::webext {

namespace {

using url_detail::ascii_lowercase;

// Accepts a scheme that starts with a letter, followed by letters, digits, "+", "-" or ".".
bool is_scheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

// The schemes that "<all_urls>" and a pattern's own scheme may name.
bool is_pattern_scheme(std::string_view scheme) {
  return is_web_scheme(scheme) || scheme == "ftp" || scheme == "file";
}

std::optional<int> parse_port(std::string_view text) {
  // At most five digits, so the value cannot overflow an int before the 65535 check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  return port;
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Splits "host[:port]" (an IPv6 host in brackets); the port text is empty when there is none.
bool split_host_port(std::string_view text, std::string_view& host, std::string_view& port) {
  size_t colon = std::string_view::npos;
  // For example, "[::1]:8080" gives the host "[::1]" and the port "8080". Text after "]" that is
  // not ":" fails the split.
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    // Without brackets the last ":" separates the port, so "a:b:80" gives the host "a:b" and the
    // port "80". A trailing ":" gives empty port text, the same as no port.
    colon = text.rfind(':');
  }
  host = colon == std::string_view::npos ? text : text.substr(0, colon);
  port = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  return true;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || !is_scheme(url.substr(0, colon))) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lowercase(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos)
    rest = rest.substr(0, hash);
  // Only a "//" after the scheme introduces an authority. For "about:blank" the host stays empty
  // and the path is "blank".
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // Any user information up to the last "@" is dropped, so it can never be taken for the host.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
      authority.remove_prefix(at + 1);
    std::string_view host, port;
    if (!split_host_port(authority, host, port)) return std::nullopt;
    parts.host = ascii_lowercase(host);
    if (!port.empty()) {
      parts.port = parse_port(port);
      if (!parts.port) return std::nullopt;
    }
  }
  parts.path = std::string(rest);
  if (parts.path.empty() || parts.path[0] == '?') parts.path = "/" + parts.path;
  return parts;
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // The code remembers only the last star and where the text stood when it was met. On a
    // mismatch it retries with that star taking one more character. For example, "a*c" against
    // "abc": the star is met at text position 1, "c" fails against "b", the retry moves on to
    // position 2, and "c" then matches.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the last star take one more character and try again from there.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest. An empty pattern matches only empty text.
  return p == pattern.size();
}

std::optional<MatchPattern> MatchPattern::parse(std::string_view text) {
  MatchPattern pattern;
  pattern.text_ = std::string(text);
  // The text is kept in `text_` in every case, including "<all_urls>".
  if (text == "<all_urls>") {
    pattern.all_urls_ = true;
    return pattern;
  }
  const size_t separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  pattern.scheme_ = ascii_lowercase(text.substr(0, separator));
  if (pattern.scheme_ != "*" && !is_pattern_scheme(pattern.scheme_)) return std::nullopt;
  std::string_view rest = text.substr(separator + 3);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  pattern.path_ = std::string(rest.substr(slash));
  std::string_view host, port;
  if (!split_host_port(rest.substr(0, slash), host, port)) return std::nullopt;

  if (pattern.scheme_ == "file") {
    // File patterns take no host and no port.
    if (!host.empty() || !port.empty()) return std::nullopt;
    return pattern;
  }
  if (host.empty()) return std::nullopt;
  if (host == "*") {
    pattern.any_host_ = true;
  } else {
    // "*.example.com" keeps "example.com" as the host and marks subdomains. Any other "*" in the
    // host refuses the pattern.
    if (host.starts_with("*.")) {
      pattern.subdomains_ = true;
      host.remove_prefix(2);
    }
    if (host.empty() || host.find('*') != std::string_view::npos) return std::nullopt;
    pattern.host_ = ascii_lowercase(host);
  }
  // A missing port and "*" both leave `port_` unset, which admits any port.
  if (!port.empty() && port != "*") {
    pattern.port_ = parse_port(port);
    if (!pattern.port_) return std::nullopt;
  }
  return pattern;
}

bool MatchPattern::scheme_matches(const std::string& scheme) const {
  // A "*" scheme admits only http, https, ws and wss; ftp and file must be named.
  if (scheme_ == "*") return is_web_scheme(scheme);
  return scheme_ == scheme;
}

bool MatchPattern::host_matches(const std::string& host) const {
  if (scheme_ == "file") return host.empty() || host == "localhost";
  if (any_host_) return !host.empty();
  if (host == host_) return true;
  // With "*.example.com", the host "a.example.com" matches and "example.com" matches by equality.
  // "badexample.com" fails, because the character before the suffix must be ".".
  return subdomains_ && host.size() > host_.size() && host.ends_with(host_) &&
         host[host.size() - host_.size() - 1] == '.';
}

bool MatchPattern::matches(const UrlParts& url) const {
  if (all_urls_) return is_pattern_scheme(url.scheme);
  if (!scheme_matches(url.scheme) || !host_matches(url.host)) return false;
  if (port_ && url.port.value_or(default_port(url.scheme).value_or(-1)) != *port_) return false;
  return glob_matches(path_, url.path);
}

bool MatchPattern::matches(std::string_view url) const {
  auto parts = split_url(url);
  return parts && matches(*parts);
}

bool MatchPattern::covers(const MatchPattern& other) const {
  if (all_urls_) return other.all_urls_ || other.scheme_ == "*" || is_pattern_scheme(other.scheme_);
  if (other.all_urls_) return false;
  if (scheme_ == "*" ? !(other.scheme_ == "*" || is_web_scheme(other.scheme_))
                     : scheme_ != other.scheme_)
    return false;
  if (scheme_ != "file") {
    if (!any_host_) {
      if (other.any_host_) return false;
      // A subdomain pattern is covered only by another subdomain or any-host pattern. Its bare
      // host matching is not enough, because the other pattern also admits deeper names.
      if (other.subdomains_ && !subdomains_) return false;
      if (!host_matches(other.host_)) return false;
    }
    // A pattern fixed to a port does not cover one that admits any port, whose `port_` is unset.
    if (port_ && other.port_ != port_) return false;
  }
  return glob_matches(path_, other.path_);
}

// Texts that do not parse are skipped without error. A set left empty matches and covers nothing.
MatchPatternSet::MatchPatternSet(const std::vector<std::string>& texts) {
  for (const auto& text : texts)
    if (auto pattern = MatchPattern::parse(text)) patterns_.push_back(std::move(*pattern));
}

bool MatchPatternSet::matches(const UrlParts& url) const {
  return std::any_of(patterns_.begin(), patterns_.end(),
                     [&](const MatchPattern& p) { return p.matches(url); });
}

bool MatchPatternSet::matches(std::string_view url) const {
  auto parts = split_url(url);
  return parts && matches(*parts);
}

bool MatchPatternSet::covers(const MatchPattern& pattern) const {
  return std::any_of(patterns_.begin(), patterns_.end(),
                     [&](const MatchPattern& p) { return p.covers(pattern); });
}

}  // namespace orlo::shell::webext
