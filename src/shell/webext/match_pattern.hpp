// Match patterns of the browser-extension format ("<all_urls>", "*://*.example.com/*",
// "https://host:8080/path*", "file:///docs/*"), compiled once and matched against addresses.
// Pure C++ with no further dependencies: the web-process extension decides with it which
// content scripts a frame gets, the UI process which resources and permissions an extension has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::shell::webext {

// The parts of an absolute address that patterns look at.
struct UrlParts {
  std::string scheme;  // lower case, without ":"
  std::string host;    // lower case; "" for file addresses
  std::optional<int> port;
  std::string path;  // path and query, "/" at least
};

// Splits a canonical absolute address (as engines serialize them); none when it has no scheme.
std::optional<UrlParts> split_url(std::string_view url);

// '*' matches any run of characters, everything else itself. Linear in the text for each star.
bool glob_matches(std::string_view pattern, std::string_view text);

class MatchPattern {
 public:
  // None when the text is not a valid pattern.
  static std::optional<MatchPattern> parse(std::string_view text);

  bool matches(const UrlParts& url) const;
  bool matches(std::string_view url) const;
  // Whether every address the other pattern matches is matched by this one.
  bool covers(const MatchPattern& other) const;

  const std::string& text() const { return text_; }

 private:
  bool scheme_matches(const std::string& scheme) const;
  bool host_matches(const std::string& host) const;

  std::string text_;
  bool all_urls_ = false;
  std::string scheme_;  // "*" for http, https, ws and wss
  std::string host_;    // without the "*." of a subdomain wildcard
  bool any_host_ = false;
  bool subdomains_ = false;
  std::optional<int> port_;  // none: any port
  std::string path_;
};

// A list of patterns compiled together; texts that do not parse are left out.
class MatchPatternSet {
 public:
  MatchPatternSet() = default;
  explicit MatchPatternSet(const std::vector<std::string>& texts);
  bool matches(const UrlParts& url) const;
  bool matches(std::string_view url) const;
  bool covers(const MatchPattern& pattern) const;
  bool empty() const { return patterns_.empty(); }
  const std::vector<MatchPattern>& patterns() const { return patterns_; }

 private:
  std::vector<MatchPattern> patterns_;
};

}  // namespace orlo::shell::webext
