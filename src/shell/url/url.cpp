/*
 * Implements Url on top of the parser's UrlRecord. UrlParser::from_record serialises a record into
 * href and the path string, and to_record rebuilds a record from those stored strings. Parsing
 * converts UTF-8 input to code points and runs basic_parse against the base's rebuilt record. The
 * without_ copies also go through a record, so their href is serialised afresh. Origins unwrap
 * blob URLs by parsing their path.
 */
#include "shell/url/url.hpp"

#include "shell/url/encoding.hpp"
#include "shell/url/url_access.hpp"

namespace orlo::shell {

using url_detail::UrlRecord;

Url UrlParser::from_record(const UrlRecord& record) {
  Url url;
  url.href_ = url_detail::serialize_url(record);
  url.scheme_ = record.scheme;
  url.username_ = record.username;
  url.password_ = record.password;
  url.host_ = record.host;
  url.port_ = record.port;
  url.path_ = url_detail::serialize_path(record);
  url.opaque_path_ = record.opaque_path;
  url.query_ = record.query;
  url.fragment_ = record.fragment;
  return url;
}

UrlRecord UrlParser::to_record(const Url& url) {
  UrlRecord record;
  record.scheme = url.scheme_;
  record.username = url.username_;
  record.password = url.password_;
  record.host = url.host_;
  record.port = url.port_;
  record.opaque_path = url.opaque_path_;
  if (url.opaque_path_) {
    // An opaque path is kept verbatim, not split.
    record.opaque = url.path_;
  } else if (!url.path_.empty()) {
    // Segments never contain "/", so splitting the serialisation gives them back exactly.
    size_t start = 1;
    // Starting at 1 skips the leading '/'. "/a/b" splits into "a" and "b", "/a/" into "a" and "",
    // and "/" into one empty segment; an empty path_ gives no segments.
    while (true) {
      size_t slash = url.path_.find('/', start);
      if (slash == std::string::npos) {
        record.path.push_back(url.path_.substr(start));
        break;
      }
      record.path.push_back(url.path_.substr(start, slash - start));
      start = slash + 1;
    }
  }
  record.query = url.query_;
  record.fragment = url.fragment_;
  return record;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  std::optional<UrlRecord> base_record;
  if (base) base_record = UrlParser::to_record(*base);
  auto record = url_detail::basic_parse(url_detail::utf8_to_code_points(input),
                                        base_record ? &*base_record : nullptr);
  if (!record) return record.error();
  return UrlParser::from_record(*record);
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
  auto base_url = parse(base);
  // The base string is parsed without a base of its own, and its failure text is kept after a
  // prefix.
  if (!base_url)
    return Error("Invalid base URL: " + base_url.error().text, ErrorKind::InvalidInput);
  return parse(input, &*base_url);
}

// The whole parse runs and its result is dropped.
bool Url::can_parse(std::string_view input, const Url* base) { return parse(input, base).ok(); }

std::string Url::scheme() const { return scheme_; }
std::string Url::username() const { return username_; }
std::string Url::password() const { return password_; }
std::optional<std::string> Url::host() const { return host_; }

std::string Url::hostname() const { return host_.value_or(""); }

std::optional<uint16_t> Url::port() const { return port_; }

std::optional<uint16_t> Url::port_or_default() const {
  if (port_) return port_;
  return default_port_for_scheme(scheme_);
}

std::string Url::pathname() const { return path_; }
// An absent query and an empty one both give "", so a URL ending in "?" has an empty search.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : ""; }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : ""; }
std::optional<std::string> Url::query() const { return query_; }
std::optional<std::string> Url::fragment() const { return fragment_; }
bool Url::has_opaque_path() const { return opaque_path_; }
bool Url::is_special() const { return url_detail::is_special_scheme(scheme_); }

bool Url::has_tuple_origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin comes from the URL its path parses to, and only http and https inner
    // URLs give a tuple origin.
    auto inner = parse(path_);
    return inner && (inner->scheme_ == "http" || inner->scheme_ == "https");
  }
  return is_special() && scheme_ != "file";
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(path_);
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // File URLs, non-special schemes and URLs without a host give the opaque origin.
  if (!is_special() || scheme_ == "file" || !host_) return "null";
  std::string out = scheme_ + "://" + *host_;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

Url Url::without_fragment() const {
  auto record = UrlParser::to_record(*this);
  // Clearing the record's fragment and reserialising gives an href without the "#" part.
  record.fragment.reset();
  return UrlParser::from_record(record);
}

Url Url::without_credentials() const {
  auto record = UrlParser::to_record(*this);
  record.username.clear();
  record.password.clear();
  return UrlParser::from_record(record);
}

std::optional<uint16_t> default_port_for_scheme(std::string_view scheme) {
  return url_detail::special_default_port(scheme);
}

}  // namespace orlo::shell
