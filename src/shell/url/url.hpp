// WHATWG URL: parsing, serialisation and origins, after the URL Standard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell {

class Url {
 public:
  // The basic URL parser: `input` against an optional base. Errors carry a text.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);
  static Result<Url> parse(std::string_view input, std::string_view base);
  static bool can_parse(std::string_view input, const Url* base = nullptr);

  // The serialisation ("href").
  const std::string& href() const { return href_; }
  // Scheme in lower case, without ":".
  std::string scheme() const;
  std::string username() const;
  std::string password() const;
  // The serialised host (domain, IPv4 or bracketed IPv6), or none.
  std::optional<std::string> host() const;
  // The serialised host, an IPv6 address in its brackets ("hostname" of the URL API); "" when
  // none.
  std::string hostname() const;
  // The port the URL keeps: none when absent or equal to the scheme's default.
  std::optional<uint16_t> port() const;
  // The port, or the scheme's default port when it has one.
  std::optional<uint16_t> port_or_default() const;
  std::string pathname() const;
  std::string search() const;                   // with "?" or ""
  std::string hash() const;                     // with "#" or ""
  std::optional<std::string> query() const;     // without "?"
  std::optional<std::string> fragment() const;  // without "#"
  bool has_opaque_path() const;
  bool is_special() const;

  // The serialised origin: "scheme://host[:port]" for tuple origins, "null" for opaque ones.
  std::string origin() const;
  bool has_tuple_origin() const;

  // Copies with parts removed.
  Url without_fragment() const;
  Url without_credentials() const;

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  friend class UrlParser;
  std::string href_;
  // The record's components; the host is kept serialised and the path as its serialisation.
  std::string scheme_, username_, password_;
  std::optional<std::string> host_;
  std::optional<uint16_t> port_;
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_, fragment_;
};

// The default port of a special scheme, or none.
std::optional<uint16_t> default_port_for_scheme(std::string_view scheme);

}  // namespace orlo::shell
