/*
 * Compiles URL pattern constructor strings into eight component matchers and tests URLs against
 * them. parse turns the string into a PatternInit and fills unset parts from the base URL,
 * stripping delimiters and resolving a relative pathname. Missing components are set to "*", and
 * each component is compiled with its own canonicalizer and options. The pathname rules depend on
 * whether the compiled protocol matches a special scheme, so protocol must be compiled first. test
 * converts a Url into a parser record and matches each field by index. Copies of a pattern share
 * one immutable Impl.
 */
#include "shell/url/url_pattern.hpp"

#include <array>

#include "shell/url/constructor_string.hpp"
#include "shell/url/encoding.hpp"
#include "shell/url/pattern_canonicalize.hpp"
#include "shell/url/pattern_matcher.hpp"
#include "shell/url/pattern_parser.hpp"
#include "shell/url/url_access.hpp"

namespace orlo::shell {

using namespace url_detail;

namespace {

struct Component {
  std::string pattern_string;
  ComponentMatcher matcher;
};

// Parses the component pattern into parts, builds a matcher from them, and regenerates a
// normalized pattern string from the same parts.
Result<Component> compile_component(const std::string& input, const EncodingCallback& callback,
                                    const PatternOptions& options) {
  auto parts = parse_pattern_string(utf8_to_code_points(input), options, callback);
  if (!parts) return parts.error();
  auto matcher = ComponentMatcher::create(*parts, options);
  if (!matcher) return matcher.error();
  return Component{generate_pattern_string(*parts, options), std::move(*matcher)};
}

// Also treats an escaped slash "\\/" or an opening group "{/" as absolute.
bool is_absolute_pathname(const std::string& input) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Works on code points, so a leading '[' marks an IPv6 literal, even when it is escaped with '\\'
// or opened as a group with '{'.
bool hostname_is_ipv6(const std::string& input) {
  auto cps = utf8_to_code_points(input);
  if (cps.size() < 2) return false;
  if (cps[0] == '[') return true;
  return (cps[0] == '{' || cps[0] == '\\') && cps[1] == '[';
}

template <class T>
void strip_prefix(std::string& value, T c) {
  if (!value.empty() && value.front() == c) value.erase(0, 1);
}

// "process a URLPatternInit" for the "pattern" type: fills in from the base URL and strips the
// component delimiters; canonicalisation happens when each component is compiled.
Result<PatternInit> process_init(const PatternInit& init) {
  PatternInit result;
  std::optional<UrlRecord> base;
  if (init.base_url) {
    auto parsed = basic_parse(utf8_to_code_points(*init.base_url), nullptr);
    if (!parsed) return Error("invalid base URL: " + parsed.error().text, ErrorKind::InvalidInput);
    base = std::move(*parsed);
    if (!init.protocol) result.protocol = escape_pattern_string(base->scheme);
    if (!init.protocol && !init.hostname)
      result.hostname = escape_pattern_string(base->host.value_or(""));
    if (!init.protocol && !init.hostname && !init.port)
      result.port = base->port ? std::to_string(*base->port) : "";
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = escape_pattern_string(serialize_path(*base));
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = escape_pattern_string(base->query.value_or(""));
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash)
      result.hash = escape_pattern_string(base->fragment.value_or(""));
  }
  if (init.protocol) {
    result.protocol = *init.protocol;
    // A trailing ':' on the protocol is dropped, so "https:" becomes "https".
    if (!result.protocol->empty() && result.protocol->back() == ':') result.protocol->pop_back();
  }
  if (init.username) result.username = init.username;
  if (init.password) result.password = init.password;
  if (init.hostname) result.hostname = init.hostname;
  if (init.port) result.port = init.port;
  if (init.pathname) {
    result.pathname = init.pathname;
    // A relative pathname is resolved against the base's directory. Base "/a/b" and pathname "c"
    // give "/a/c".
    if (base && !base->opaque_path && !is_absolute_pathname(*result.pathname)) {
      std::string base_path = escape_pattern_string(serialize_path(*base));
      auto slash = base_path.rfind('/');
      if (slash != std::string::npos)
        result.pathname = base_path.substr(0, slash + 1) + *result.pathname;
    }
  }
  if (init.search) {
    result.search = *init.search;
    strip_prefix(*result.search, '?');
  }
  if (init.hash) {
    result.hash = *init.hash;
    strip_prefix(*result.hash, '#');
  }
  return result;
}

}  // namespace

// Held through a shared pointer to const, so copying a UrlPattern shares the compiled matchers
// instead of rebuilding them.
struct UrlPattern::Impl {
  // protocol, username, password, hostname, port, pathname, search, hash
  std::array<Component, 8> components;
};

UrlPattern::UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::UrlPattern(const UrlPattern&) = default;
UrlPattern& UrlPattern::operator=(const UrlPattern&) = default;
UrlPattern::~UrlPattern() = default;

Result<UrlPattern> UrlPattern::parse(std::string_view pattern, std::string_view base_url) {
  auto fail = [&](const Error& cause) {
    return Error("Invalid URL pattern \"" + std::string(pattern) + "\": " + cause.text,
                 ErrorKind::InvalidInput);
  };
  auto init = parse_constructor_string(pattern);
  if (!init) return fail(init.error());
  // Without a base URL, the pattern must name its own protocol.
  if (base_url.empty() && !init->protocol)
    return fail(Error("a relative pattern needs a base URL"));
  if (!base_url.empty()) init->base_url = std::string(base_url);
  auto processed = process_init(*init);
  if (!processed) return fail(processed.error());
  PatternInit& p = *processed;
  // Every component left unset becomes the wildcard "*".
  for (auto* component : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                          &p.search, &p.hash})
    if (!*component) *component = "*";
  // A port equal to the protocol's default is stored as empty. For example, "https" with "443"
  // gives "", matching how parsed URLs drop default ports.
  if (auto port = special_default_port(*p.protocol);
      port && is_special_scheme(*p.protocol) && *p.port == std::to_string(*port))
    p.port = "";

  // Components are compiled into a fresh Impl. Any failure returns before a UrlPattern is built,
  // so no half-compiled pattern escapes.
  auto impl = std::make_shared<Impl>();
  auto compile = [&](size_t index, const std::string& input, const EncodingCallback& callback,
                     const PatternOptions& options) -> Status {
    auto component = compile_component(input, callback, options);
    if (!component) return component.error();
    impl->components[index] = std::move(*component);
    return ok();
  };
  auto port_callback = [](const std::string& value) { return canonicalize_port(value, nullptr); };
  Status status = compile(0, *p.protocol, canonicalize_protocol, default_options());
  if (status) status = compile(1, *p.username, canonicalize_username, default_options());
  if (status) status = compile(2, *p.password, canonicalize_password, default_options());
  if (status)
    status = compile(3, *p.hostname,
                     hostname_is_ipv6(*p.hostname) ? EncodingCallback(canonicalize_ipv6_hostname)
                                                   : EncodingCallback(canonicalize_hostname),
                     hostname_options());
  if (status) status = compile(4, *p.port, port_callback, default_options());
  // The pathname is treated as hierarchical if the protocol pattern matches any special scheme.
  // For example, "http{s}?" matches "http".
  if (status) {
    bool special = false;
    for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"})
      if (impl->components[0].matcher.matches(scheme)) special = true;
    status = special ? compile(5, *p.pathname, canonicalize_pathname, pathname_options())
                     : compile(5, *p.pathname, canonicalize_opaque_pathname, default_options());
  }
  if (status) status = compile(6, *p.search, canonicalize_search, default_options());
  if (status) status = compile(7, *p.hash, canonicalize_hash, default_options());
  if (!status) return fail(status.error());

  UrlPattern result;
  result.impl_ = std::move(impl);
  return result;
}

bool UrlPattern::test(const Url& url) const {
  // Only the private default constructor leaves impl_ empty. Such a pattern matches nothing.
  if (!impl_) return false;
  const auto record = UrlParser::to_record(url);
  // Positions must follow the component indices used in parse. A default port is already absent in
  // the record, so it compares as "".
  const std::string values[8] = {
      record.scheme,
      record.username,
      record.password,
      record.host.value_or(""),
      record.port ? std::to_string(*record.port) : "",
      serialize_path(record),
      record.query.value_or(""),
      record.fragment.value_or(""),
  };
  for (size_t i = 0; i < 8; ++i)
    if (!impl_->components[i].matcher.matches(values[i])) return false;
  return true;
}

// Text that does not parse as a URL never matches.
bool UrlPattern::test(std::string_view url) const {
  auto parsed = Url::parse(url);
  return parsed && test(*parsed);
}

// Each accessor returns the normalized pattern string stored at the index used for that component
// in parse.
const std::string& UrlPattern::protocol() const { return impl_->components[0].pattern_string; }
const std::string& UrlPattern::username() const { return impl_->components[1].pattern_string; }
const std::string& UrlPattern::password() const { return impl_->components[2].pattern_string; }
const std::string& UrlPattern::hostname() const { return impl_->components[3].pattern_string; }
const std::string& UrlPattern::port() const { return impl_->components[4].pattern_string; }
const std::string& UrlPattern::pathname() const { return impl_->components[5].pattern_string; }
const std::string& UrlPattern::search() const { return impl_->components[6].pattern_string; }
const std::string& UrlPattern::hash() const { return impl_->components[7].pattern_string; }

}  // namespace orlo::shell
