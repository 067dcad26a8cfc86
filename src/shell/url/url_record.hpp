// The URL record and the basic URL parser, with the state overrides other algorithms use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell::url_detail {

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised; "" is the empty host
  std::optional<uint16_t> port;
  bool opaque_path = false;
  std::string opaque;             // the path when opaque_path
  std::vector<std::string> path;  // the path segments otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
};

enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment
};

bool is_special_scheme(std::string_view scheme);
std::optional<uint16_t> special_default_port(std::string_view scheme);

// The basic URL parser without a URL or state override.
Result<UrlRecord> basic_parse(std::u32string_view input, const UrlRecord* base);
// The basic URL parser modifying `url` from the `state_override` state.
Status basic_parse_with_override(std::u32string_view input, UrlRecord& url,
                                 ParserState state_override);

std::string serialize_path(const UrlRecord& url);
std::string serialize_url(const UrlRecord& url, bool exclude_fragment = false);

}  // namespace orlo::shell::url_detail
