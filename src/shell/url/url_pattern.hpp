// WHATWG URL Pattern: constructor strings, compiled components, and testing URLs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "shell/url/url.hpp"

namespace orlo::shell {

class UrlPattern {
 public:
  // Parses a constructor string (e.g. "https://example.com/*"), optionally against a base URL,
  // and compiles every component. Errors carry a text.
  static Result<UrlPattern> parse(std::string_view pattern, std::string_view base_url = {});

  // Whether the URL matches every component.
  bool test(const Url& url) const;
  bool test(std::string_view url) const;

  // The component pattern strings after compilation.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  UrlPattern(const UrlPattern&);
  UrlPattern& operator=(const UrlPattern&);
  ~UrlPattern();

 private:
  struct Impl;
  UrlPattern();
  std::shared_ptr<const Impl> impl_;
};

}  // namespace orlo::shell
