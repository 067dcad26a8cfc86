/*
 * Normalises each URL pattern component by running it through the URL parser. Protocol is checked
 * by parsing a whole URL built from it. Hostname, port, pathname, search and hash start from a
 * fixed https record, reset the field they target, and parse the value with a state override, so
 * only that field is rewritten and then read back. Username and password skip the parser and use
 * userinfo percent-encoding directly, while IPv6 hostnames are only checked character by character
 * and lowercased. Parser failures are rewrapped with the component name.
 */
#include "shell/url/pattern_canonicalize.hpp"

#include "shell/url/encoding.hpp"
#include "shell/url/url_record.hpp"

namespace orlo::shell::url_detail {

namespace {

UrlRecord dummy_url() {
  auto url = basic_parse(U"https://dummy.invalid/", nullptr);
  return *url;
}

Error invalid(const char* component, const Error& cause) {
  return Error(std::string("invalid pattern: bad ") + component + ": " + cause.text,
               ErrorKind::InvalidInput);
}

}  // namespace

Result<std::string> canonicalize_protocol(const std::string& value) {
  if (value.empty()) return value;
  // The protocol is checked by parsing a complete URL built from it, and only the resulting scheme
  // is returned.
  auto parsed = basic_parse(utf8_to_code_points(value + "://dummy.invalid/"), nullptr);
  if (!parsed) return invalid("protocol", parsed.error());
  return parsed->scheme;
}

Result<std::string> canonicalize_username(const std::string& value) {
  if (value.empty()) return value;
  // For example, "a b" becomes "a%20b" and "@" becomes "%40".
  return percent_encode(utf8_to_code_points(value), EncodeSet::Userinfo);
}

Result<std::string> canonicalize_password(const std::string& value) {
  if (value.empty()) return value;
  return percent_encode(utf8_to_code_points(value), EncodeSet::Userinfo);
}

Result<std::string> canonicalize_hostname(const std::string& value) {
  if (value.empty()) return value;
  // The URL parser ends a host at these and drops the rest, as the hostname setter does; in a
  // pattern that would silently match another host than the one written ("example{.com/}foo"
  // would be "example.com"), so the text is refused as browsers refuse it.
  if (value.find_first_of("/?#\\") != std::string::npos)
    return Error("invalid pattern: bad hostname: it contains a code point that ends a host",
                 ErrorKind::InvalidInput);
  UrlRecord url = dummy_url();
  auto status = basic_parse_with_override(utf8_to_code_points(value), url, ParserState::Hostname);
  if (!status) return invalid("hostname", status.error());
  // An empty string is returned if the parse left no host.
  return url.host.value_or("");
}

Result<std::string> canonicalize_ipv6_hostname(const std::string& value) {
  std::string result;
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    // Only hex digits, brackets and colons are accepted, and they are lowercased. "[FE80::1]"
    // becomes "[fe80::1]", and the address structure is not checked.
    if (!is_ascii_hex_digit(u) && c != '[' && c != ']' && c != ':')
      return Error("invalid pattern: bad IPv6 hostname", ErrorKind::InvalidInput);
    result.push_back(static_cast<char>(ascii_lower(u)));
  }
  return result;
}

Result<std::string> canonicalize_port(const std::string& value, const std::string* protocol) {
  if (value.empty()) return value;
  UrlRecord url = dummy_url();
  // The pattern's protocol, or "" when none is given, becomes the scheme, so the port parse sees
  // that scheme instead of the dummy's https.
  url.scheme = protocol ? *protocol : "";
  auto status = basic_parse_with_override(utf8_to_code_points(value), url, ParserState::Port);
  if (!status) return invalid("port", status.error());
  // An empty string is returned when the parsed record holds no port.
  return url.port ? std::to_string(*url.port) : "";
}

Result<std::string> canonicalize_pathname(const std::string& value) {
  if (value.empty()) return value;
  const bool leading_slash = value[0] == '/';
  // A value without a leading slash is given a "/-" prefix so that it parses as path text. The two
  // added characters are cut off afterwards: "foo" parses as "/-foo" and is returned as "foo".
  std::string modified = leading_slash ? value : "/-" + value;
  UrlRecord url = dummy_url();
  // The dummy's own path is cleared first so that its "/" segment does not become part of the
  // result.
  url.path.clear();
  auto status =
      basic_parse_with_override(utf8_to_code_points(modified), url, ParserState::PathStart);
  if (!status) return invalid("pathname", status.error());
  std::string result = serialize_path(url);
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : "";
  return result;
}

Result<std::string> canonicalize_opaque_pathname(const std::string& value) {
  if (value.empty()) return value;
  UrlRecord url = dummy_url();
  // Both the opaque and the segmented path are reset so that the serialised result holds only the
  // parsed value.
  url.opaque_path = true;
  url.opaque.clear();
  url.path.clear();
  auto status = basic_parse_with_override(utf8_to_code_points(value), url, ParserState::OpaquePath);
  if (!status) return invalid("pathname", status.error());
  return serialize_path(url);
}

Result<std::string> canonicalize_search(const std::string& value) {
  if (value.empty()) return value;
  UrlRecord url = dummy_url();
  // The query is set to empty so the parser appends to an empty query instead of finding none.
  url.query = "";
  auto status = basic_parse_with_override(utf8_to_code_points(value), url, ParserState::Query);
  if (!status) return invalid("search", status.error());
  return url.query.value_or("");
}

Result<std::string> canonicalize_hash(const std::string& value) {
  if (value.empty()) return value;
  UrlRecord url = dummy_url();
  // As with search, the fragment starts empty so the parsed text is the whole result.
  url.fragment = "";
  auto status = basic_parse_with_override(utf8_to_code_points(value), url, ParserState::Fragment);
  if (!status) return invalid("hash", status.error());
  return url.fragment.value_or("");
}

}  // namespace orlo::shell::url_detail
