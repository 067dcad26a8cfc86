/*
 * Parses URL text into a UrlRecord with a state machine, and serializes records back into text.
 * basic_parse trims the input, drops tabs and newlines, and runs a Machine from the scheme-start
 * state, resolving relative input against an optional base record. basic_parse_with_override edits
 * an existing record in place, starting from a given state and without trimming. Each state reads
 * one code point c_ at pointer p_ and can move p_ back so the next state rereads it. States share
 * buffer_ and three flags that track the authority and host text. serialize_url and serialize_path
 * turn a record back into a string.
 */
#include <algorithm>

#include "shell/url/encoding.hpp"
#include "shell/url/host.hpp"
#include "shell/url/url_record.hpp"

namespace orlo::shell::url_detail {

namespace {

// Sentinel for "past the end of input". Any code point that is read out of range takes this value.
constexpr char32_t kEof = 0xFFFFFFFF;

// Every code point up to and including 0x20 counts, so trimming removes all C0 controls as well as
// the space.
bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
bool is_tab_or_newline(char32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D; }

// Accepts both ':' and '|' as the second character. The normalized form below accepts only ':'.
bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
// True only when the drive letter is the whole string or is followed by '/', '\\', '?' or '#'. For
// example "C:/x" matches, but "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char32_t third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignore_case(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}
// The percent-encoded dot is matched case-insensitively, so "%2E" also counts as a single-dot
// segment.
bool is_single_dot(std::u32string_view s) { return s == U"." || equals_ignore_case(s, U"%2e"); }
bool is_double_dot(std::u32string_view s) {
  return s == U".." || equals_ignore_case(s, U".%2e") || equals_ignore_case(s, U"%2e.") ||
         equals_ignore_case(s, U"%2e%2e");
}

// Keeps only the low byte of each code point. It is used on the scheme buffer and on path buffers
// built from percent_encode_append output.
std::string to_ascii_string(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

void shorten_path(UrlRecord& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0]))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

Error failure(const char* text) {
  return Error(std::string("Invalid URL: ") + text, ErrorKind::InvalidInput);
}
Error failure(const Error& host_error) {
  return Error("Invalid URL: " + host_error.text, ErrorKind::InvalidInput);
}

// The state machine. Returns failure, or success both when it ran to the end and when a state
// override asked it to stop early.
class Machine {
 public:
  // url_ is a reference, so every state writes straight into the caller's record. Under an
  // override, that record already holds the fields the override leaves alone.
  Machine(std::u32string_view input, const UrlRecord* base, UrlRecord& url,
          std::optional<ParserState> state_override)
      : input_(input), base_(base), url_(url), override_(state_override) {}

  Status run() {
    // The loop increments p_ after each state, so a state that decrements p_ makes the next state
    // see the same code point again.
    state_ = override_ ? *override_ : ParserState::SchemeStart;
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (p_ = 0;; ++p_) {
      // At p_ == size, c_ becomes kEof, so every state gets one final end-of-input call.
      c_ = p_ < size && p_ >= 0 ? input_[static_cast<size_t>(p_)] : kEof;
      auto step = run_state();
      if (step == Step::Fail) return error_;
      if (step == Step::Return) return ok();
      // The break test comes after the state runs. A state that moved p_ back at end of input
      // therefore gets kEof handed to the next state once more.
      if (p_ >= size) break;
    }
    return ok();
  }

 private:
  enum class Step { Continue, Return, Fail };

  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size()) ? input_[static_cast<size_t>(i)]
                                                                    : kEof;
  }
  // "remaining starts with x"
  bool remaining_starts_with(char32_t x) const { return at(p_ + 1) == x; }
  // Returns an empty view once the pointer is at or past the end.
  std::u32string_view rest_from_pointer() const {
    if (p_ >= static_cast<std::ptrdiff_t>(input_.size())) return {};
    return input_.substr(static_cast<size_t>(std::max<std::ptrdiff_t>(p_, 0)));
  }
  Step fail(Error e) {
    error_ = std::move(e);
    return Step::Fail;
  }
  bool special() const { return url_.is_special(); }
  bool base_has_opaque_path() const { return base_ && base_->opaque_path; }

  Step run_state();
  Step scheme_start();
  Step scheme();
  Step no_scheme();
  Step relative();
  Step relative_slash();
  Step authority();
  Step host();
  Step port();
  Step file();
  Step file_slash();
  Step file_host();
  Step path_start();
  Step path();
  Step opaque_path();
  Step query();
  Step fragment();

  std::u32string_view input_;
  const UrlRecord* base_;
  UrlRecord& url_;
  std::optional<ParserState> override_;
  ParserState state_ = ParserState::SchemeStart;
  std::ptrdiff_t p_ = 0;
  char32_t c_ = kEof;
  std::u32string buffer_;
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
  Error error_;
};

Machine::Step Machine::run_state() {
  switch (state_) {
    case ParserState::SchemeStart:
      return scheme_start();
    case ParserState::Scheme:
      return scheme();
    case ParserState::NoScheme:
      return no_scheme();
    case ParserState::SpecialRelativeOrAuthority:
      // "//" skips both slashes by advancing past the second one. Anything else is reread by the
      // relative state.
      if (c_ == '/' && remaining_starts_with('/')) {
        state_ = ParserState::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = ParserState::Relative;
        --p_;
      }
      return Step::Continue;
    case ParserState::PathOrAuthority:
      if (c_ == '/') {
        state_ = ParserState::Authority;
      } else {
        state_ = ParserState::Path;
        --p_;
      }
      return Step::Continue;
    case ParserState::Relative:
      return relative();
    case ParserState::RelativeSlash:
      return relative_slash();
    case ParserState::SpecialAuthoritySlashes:
      // Both branches go to the same state. The first also consumes the second slash, while the
      // second rereads the current code point.
      if (c_ == '/' && remaining_starts_with('/')) {
        state_ = ParserState::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = ParserState::SpecialAuthorityIgnoreSlashes;
        --p_;
      }
      return Step::Continue;
    case ParserState::SpecialAuthorityIgnoreSlashes:
      // Swallows any run of '/' and '\\' before the authority.
      if (c_ != '/' && c_ != '\\') {
        state_ = ParserState::Authority;
        --p_;
      }
      return Step::Continue;
    case ParserState::Authority:
      return authority();
    case ParserState::Host:
    case ParserState::Hostname:
      return host();
    case ParserState::Port:
      return port();
    case ParserState::File:
      return file();
    case ParserState::FileSlash:
      return file_slash();
    case ParserState::FileHost:
      return file_host();
    case ParserState::PathStart:
      return path_start();
    case ParserState::Path:
      return path();
    case ParserState::OpaquePath:
      return opaque_path();
    case ParserState::Query:
      return query();
    case ParserState::Fragment:
      return fragment();
  }
  return Step::Continue;
}

Machine::Step Machine::scheme_start() {
  // The scheme is lowercased as it is collected, so "HTTP:" yields "http".
  if (c_ != kEof && is_ascii_alpha(c_)) {
    buffer_.push_back(ascii_lower(c_));
    state_ = ParserState::Scheme;
  } else if (!override_) {
    state_ = ParserState::NoScheme;
    --p_;
  } else {
    return fail(failure("invalid scheme"));
  }
  return Step::Continue;
}

Machine::Step Machine::scheme() {
  if (c_ != kEof && (is_ascii_alphanumeric(c_) || c_ == '+' || c_ == '-' || c_ == '.')) {
    buffer_.push_back(ascii_lower(c_));
    return Step::Continue;
  }
  if (c_ == ':') {
    std::string buffer = to_ascii_string(buffer_);
    if (override_) {
      // Each early Return here happens before the scheme is assigned, so a refused override leaves
      // the record's scheme unchanged.
      if (url_.is_special() != is_special_scheme(buffer)) return Step::Return;
      if ((url_.includes_credentials() || url_.port) && buffer == "file") return Step::Return;
      if (url_.scheme == "file" && url_.host && url_.host->empty()) return Step::Return;
    }
    url_.scheme = buffer;
    if (override_) {
      // Changing the scheme can make the stored port the new default. For example, an https URL on
      // port 80 switched to http loses its port.
      if (url_.port && url_.port == special_default_port(url_.scheme)) url_.port.reset();
      return Step::Return;
    }
    buffer_.clear();
    if (url_.scheme == "file") {
      state_ = ParserState::File;
    } else if (special() && base_ && base_->scheme == url_.scheme) {
      state_ = ParserState::SpecialRelativeOrAuthority;
    } else if (special()) {
      state_ = ParserState::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
      state_ = ParserState::PathOrAuthority;
      ++p_;
    } else {
      // A non-special scheme without a following '/' gets an opaque path, as in "mailto:x".
      url_.opaque_path = true;
      url_.opaque.clear();
      url_.path.clear();
      state_ = ParserState::OpaquePath;
    }
    return Step::Continue;
  }
  if (!override_) {
    buffer_.clear();
    state_ = ParserState::NoScheme;
    // The loop increment brings p_ to 0, so the input is reparsed from its first code point as a
    // scheme-less relative URL.
    p_ = -1;  // start over from the first code point
    return Step::Continue;
  }
  return fail(failure("invalid scheme"));
}

Machine::Step Machine::no_scheme() {
  // Without a base there is nothing to resolve against. An opaque base accepts only a
  // fragment-only reference.
  if (!base_ || (base_has_opaque_path() && c_ != '#'))
    return fail(failure("relative URL without a base"));
  if (base_has_opaque_path() && c_ == '#') {
    url_.scheme = base_->scheme;
    url_.opaque_path = true;
    url_.opaque = base_->opaque;
    url_.path.clear();
    url_.query = base_->query;
    url_.fragment = "";
    state_ = ParserState::Fragment;
  } else if (base_->scheme != "file") {
    state_ = ParserState::Relative;
    --p_;
  } else {
    state_ = ParserState::File;
    --p_;
  }
  return Step::Continue;
}

// Reached only after no_scheme or scheme() confirmed base_ is non-null, so dereferencing base_
// here is fine.
Machine::Step Machine::relative() {
  url_.scheme = base_->scheme;
  if (c_ == '/') {
    state_ = ParserState::RelativeSlash;
  } else if (special() && c_ == '\\') {
    state_ = ParserState::RelativeSlash;
  } else {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c_ == '?') {
      url_.query = "";
      state_ = ParserState::Query;
    } else if (c_ == '#') {
      url_.fragment = "";
      state_ = ParserState::Fragment;
    } else if (c_ != kEof) {
      url_.query.reset();
      shorten_path(url_);
      state_ = ParserState::Path;
      --p_;
    }
  }
  return Step::Continue;
}

// Reached only from relative(), so base_ is non-null. When the code point is not a slash, the
// base's authority is kept and the path restarts.
Machine::Step Machine::relative_slash() {
  if (special() && (c_ == '/' || c_ == '\\')) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
  } else if (c_ == '/') {
    state_ = ParserState::Authority;
  } else {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
    state_ = ParserState::Path;
    --p_;
  }
  return Step::Continue;
}

Machine::Step Machine::authority() {
  if (c_ == '@') {
    // A second '@' means the earlier one belonged to the credentials. "%40" is put back in its
    // place ahead of the newly buffered text.
    if (at_sign_seen_) buffer_.insert(0, U"%40");
    at_sign_seen_ = true;
    for (char32_t cp : buffer_) {
      // Only the first ':' splits the username from the password. Later colons go into the
      // password.
      if (cp == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      percent_encode_append(password_token_seen_ ? url_.password : url_.username, cp,
                            EncodeSet::Userinfo);
    }
    buffer_.clear();
  } else if (c_ == kEof || c_ == '/' || c_ == '?' || c_ == '#' || (special() && c_ == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return fail(failure("credentials without a host"));
    // Rewinds the pointer to just before the buffered host text, so the host state rereads it. For
    // "ex.com/", p_ at '/' drops by 7, and the loop increment lands on 'e'.
    p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = ParserState::Host;
  } else {
    buffer_.push_back(c_);
  }
  return Step::Continue;
}

Machine::Step Machine::host() {
  // Under an override, file URLs take their host through the file-host rules instead.
  if (override_ && url_.scheme == "file") {
    --p_;
    state_ = ParserState::FileHost;
  } else if (c_ == ':' && !inside_brackets_) {
    if (buffer_.empty()) return fail(failure("port without a host"));
    if (override_ && *override_ == ParserState::Hostname) return fail(failure("unexpected port"));
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return fail(failure(parsed.error()));
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = ParserState::Port;
  } else if (c_ == kEof || c_ == '/' || c_ == '?' || c_ == '#' || (special() && c_ == '\\')) {
    // Steps back so the path-start state sees the delimiter that ended the host.
    --p_;
    if (special() && buffer_.empty()) return fail(failure("missing host"));
    if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port))
      return fail(failure("missing host"));
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return fail(failure(parsed.error()));
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = ParserState::PathStart;
    // A host override stops once the host is stored and leaves the path untouched.
    if (override_) return Step::Return;
  } else {
    if (c_ == '[') inside_brackets_ = true;
    if (c_ == ']') inside_brackets_ = false;
    buffer_.push_back(c_);
  }
  return Step::Continue;
}

Machine::Step Machine::port() {
  if (c_ != kEof && is_ascii_digit(c_)) {
    buffer_.push_back(c_);
  } else if (c_ == kEof || c_ == '/' || c_ == '?' || c_ == '#' || (special() && c_ == '\\') ||
             override_) {
    if (!buffer_.empty()) {
      uint32_t port = 0;
      for (char32_t d : buffer_) {
        // Checking after each digit keeps the value within uint32 range: the largest value reached
        // is 65535 * 10 + 9. "65536" fails on its last digit.
        port = port * 10 + (d - '0');
        if (port > 65535) return fail(failure("port out of range"));
      }
      if (special_default_port(url_.scheme) == port)
        url_.port.reset();
      else
        url_.port = static_cast<uint16_t>(port);
      buffer_.clear();
      if (override_) return Step::Return;
    }
    if (override_) return fail(failure("invalid port"));
    state_ = ParserState::PathStart;
    --p_;
  } else {
    return fail(failure("invalid port"));
  }
  return Step::Continue;
}

Machine::Step Machine::file() {
  url_.scheme = "file";
  // A file URL always gets a host, which is empty by default.
  url_.host = "";
  if (c_ == '/' || c_ == '\\') {
    state_ = ParserState::FileSlash;
  } else if (base_ && base_->scheme == "file") {
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c_ == '?') {
      url_.query = "";
      state_ = ParserState::Query;
    } else if (c_ == '#') {
      url_.fragment = "";
      state_ = ParserState::Fragment;
    } else if (c_ != kEof) {
      url_.query.reset();
      // Input that starts with a drive letter discards the base path. Otherwise the base's last
      // segment is replaced, as in the relative state.
      if (!starts_with_windows_drive_letter(rest_from_pointer()))
        shorten_path(url_);
      else
        url_.path.clear();
      state_ = ParserState::Path;
      --p_;
    }
  } else {
    state_ = ParserState::Path;
    --p_;
  }
  return Step::Continue;
}

Machine::Step Machine::file_slash() {
  if (c_ == '/' || c_ == '\\') {
    state_ = ParserState::FileHost;
  } else {
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path.empty() &&
          is_normalized_windows_drive_letter(base_->path[0]))
        url_.path.push_back(base_->path[0]);
    }
    state_ = ParserState::Path;
    --p_;
  }
  return Step::Continue;
}

Machine::Step Machine::file_host() {
  if (c_ == kEof || c_ == '/' || c_ == '\\' || c_ == '?' || c_ == '#') {
    --p_;
    // A buffer such as "C|" is a drive letter, not a host. It stays in buffer_ and becomes the
    // first path segment.
    if (!override_ && is_windows_drive_letter(buffer_)) {
      state_ = ParserState::Path;  // the buffer is kept for the path state
    } else if (buffer_.empty()) {
      url_.host = "";
      if (override_) return Step::Return;
      state_ = ParserState::PathStart;
    } else {
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return fail(failure(parsed.error()));
      // "localhost" is stored as the empty host.
      if (*parsed == "localhost") parsed->clear();
      url_.host = std::move(*parsed);
      if (override_) return Step::Return;
      buffer_.clear();
      state_ = ParserState::PathStart;
    }
  } else {
    buffer_.push_back(c_);
  }
  return Step::Continue;
}

Machine::Step Machine::path_start() {
  // Special URLs consume one leading '/' or '\\' here. Anything else is reread by the path state.
  if (special()) {
    state_ = ParserState::Path;
    if (c_ != '/' && c_ != '\\') --p_;
  } else if (!override_ && c_ == '?') {
    url_.query = "";
    state_ = ParserState::Query;
  } else if (!override_ && c_ == '#') {
    url_.fragment = "";
    state_ = ParserState::Fragment;
  } else if (c_ != kEof) {
    state_ = ParserState::Path;
    if (c_ != '/') --p_;
  } else if (override_ && !url_.host) {
    url_.path.emplace_back();
  }
  return Step::Continue;
}

Machine::Step Machine::path() {
  bool slash = c_ == '/' || (special() && c_ == '\\');
  if (c_ == kEof || slash || (!override_ && (c_ == '?' || c_ == '#'))) {
    // ".." removes a segment. When no slash follows, it also adds an empty segment so the path
    // keeps a trailing '/': "/a/b/.." gives [a, ""].
    if (is_double_dot(buffer_)) {
      shorten_path(url_);
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot(buffer_) && !slash) {
      url_.path.emplace_back();
    } else if (!is_single_dot(buffer_)) {
      // The first file path segment "C|" is normalized to "C:".
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
        buffer_[1] = ':';
      url_.path.push_back(to_ascii_string(buffer_));
    }
    buffer_.clear();
    if (c_ == '?') {
      url_.query = "";
      state_ = ParserState::Query;
    }
    if (c_ == '#') {
      url_.fragment = "";
      state_ = ParserState::Fragment;
    }
  } else {
    // Each code point is percent-encoded before buffering. The dot checks above therefore see the
    // encoded segment.
    std::string encoded;
    percent_encode_append(encoded, c_, EncodeSet::Path);
    for (char ch : encoded) buffer_.push_back(static_cast<unsigned char>(ch));
  }
  return Step::Continue;
}

Machine::Step Machine::opaque_path() {
  if (c_ == '?') {
    url_.query = "";
    state_ = ParserState::Query;
  } else if (c_ == '#') {
    url_.fragment = "";
    state_ = ParserState::Fragment;
  } else if (c_ == ' ') {
    char32_t next = at(p_ + 1);
    url_.opaque += (next == '?' || next == '#') ? "%20" : " ";
  } else if (c_ != kEof) {
    percent_encode_append(url_.opaque, c_, EncodeSet::C0Control);
  }
  return Step::Continue;
}

Machine::Step Machine::query() {
  // The whole query is buffered and encoded once it ends. Under an override, '#' is treated as
  // query data.
  if ((!override_ && c_ == '#') || c_ == kEof) {
    // The encode set depends on whether the scheme is special.
    auto set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
    if (!url_.query) url_.query = "";
    *url_.query += percent_encode(buffer_, set);
    buffer_.clear();
    if (c_ == '#') {
      url_.fragment = "";
      state_ = ParserState::Fragment;
    }
  } else if (c_ != kEof) {
    buffer_.push_back(c_);
  }
  return Step::Continue;
}

Machine::Step Machine::fragment() {
  if (c_ != kEof) {
    // Creates the fragment on first use, for when an override starts directly in this state.
    if (!url_.fragment) url_.fragment = "";
    percent_encode_append(*url_.fragment, c_, EncodeSet::Fragment);
  }
  return Step::Continue;
}

// Tabs and newlines are removed anywhere in the input. Leading and trailing C0 controls and spaces
// are removed only when trim is set.
std::u32string clean_input(std::u32string_view input, bool trim) {
  if (trim) {
    size_t start = 0, end = input.size();
    while (start < end && is_c0_control_or_space(input[start])) ++start;
    while (end > start && is_c0_control_or_space(input[end - 1])) --end;
    input = input.substr(start, end - start);
  }
  std::u32string out;
  out.reserve(input.size());
  for (char32_t c : input)
    if (!is_tab_or_newline(c)) out.push_back(c);
  return out;
}

}  // namespace

bool UrlRecord::is_special() const { return is_special_scheme(scheme); }

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

// "file" is special but has no default port, so it yields nullopt.
std::optional<uint16_t> special_default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

Result<UrlRecord> basic_parse(std::u32string_view input, const UrlRecord* base) {
  std::u32string cleaned = clean_input(input, true);
  UrlRecord url;
  Machine machine(cleaned, base, url, std::nullopt);
  auto status = machine.run();
  if (!status) return status.error();
  return url;
}

Status basic_parse_with_override(std::u32string_view input, UrlRecord& url,
                                 ParserState state_override) {
  // Override input is not trimmed, only stripped of tabs and newlines.
  std::u32string cleaned = clean_input(input, false);
  Machine machine(cleaned, nullptr, url, state_override);
  return machine.run();
}

std::string serialize_path(const UrlRecord& url) {
  // An opaque path is stored as one pre-encoded string in opaque, not as segments.
  if (url.opaque_path) return url.opaque;
  std::string out;
  for (const auto& segment : url.path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string serialize_url(const UrlRecord& url, bool exclude_fragment) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (url.includes_credentials()) {
      out += url.username;
      // The ':' separator is written only when a password is present.
      if (!url.password.empty()) out += ":" + url.password;
      out.push_back('@');
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  }
  // Without a host, a path starting with an empty segment would serialize as "//..." and read back
  // as an authority. Inserting "/." prevents that: ["", "x"] becomes "/.//x".
  if (!url.host && !url.opaque_path && url.path.size() > 1 && url.path[0].empty()) out += "/.";
  out += serialize_path(url);
  if (url.query) out += "?" + *url.query;
  if (!exclude_fragment && url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace orlo::shell::url_detail
