/*
 * Parses a Content-Disposition value leniently into a lower-cased disposition type plus a file
 * name, keeping only the "filename*" and "filename" parameters. The small helpers consume the
 * string_view they are given, so each one advances the parse. An RFC 8187 "filename*" that decodes
 * to non-empty text takes precedence over a plain "filename". The plain name's raw bytes are taken
 * as UTF-8 when they are valid UTF-8, and as ISO-8859-1 otherwise.
 */
#include "shell/content_disposition.hpp"

#include <cstring>

#include "shell/url/encoding.hpp"

namespace orlo::shell {

namespace {

using url_detail::hex_value;
using url_detail::is_ascii_hex_digit;
using url_detail::is_valid_utf8;

// Matches digits, letters (OR with 0x20 folds upper case onto lower) and the listed punctuation.
// The NUL check is needed because strchr would otherwise match the string's own terminator.
bool is_token_char(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

void skip_spaces(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

std::string_view trim_spaces(std::string_view text) {
  skip_spaces(text);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view take_token(std::string_view& text) {
  size_t end = 0;
  while (end < text.size() && is_token_char(text[end])) ++end;
  std::string_view token = text.substr(0, end);
  text.remove_prefix(end);
  return token;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return out;
}

// A quoted-string without its quotes and escapes; an unterminated one runs to the end.
std::string take_quoted(std::string_view& text) {
  std::string out;
  size_t i = 1;  // past the opening quote
  for (; i < text.size() && text[i] != '"'; ++i) {
    // A backslash makes the next character literal, so "a\"b" yields a"b. A lone backslash at the
    // very end is kept as it is.
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  // Consumes the closing quote as well, when there is one.
  text.remove_prefix(i < text.size() ? i + 1 : i);
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) url_detail::append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

// Servers that put raw bytes into "filename" mostly send UTF-8; anything else is read as
// ISO-8859-1, the header's historical character set.
std::string as_utf8_text(std::string bytes) {
  return is_valid_utf8(bytes) ? bytes : latin1_to_utf8(bytes);
}

// RFC 8187 ext-value: charset "'" [ language ] "'" percent-encoded bytes.
std::optional<std::string> decode_ext_value(std::string_view value) {
  // For example, UTF-8'en'a%20b.txt gives charset utf-8 and bytes "a b.txt". The language tag
  // between the two quotes is ignored.
  const size_t first = value.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string charset = lower(value.substr(0, first));
  std::string bytes;
  for (size_t i = second + 1; i < value.size(); ++i) {
    if (value[i] != '%') {
      bytes += value[i];
      continue;
    }
    // A % must be followed by two hex digits; a short or malformed escape rejects the whole value.
    if (i + 2 >= value.size() || !is_ascii_hex_digit(value[i + 1]) ||
        !is_ascii_hex_digit(value[i + 2]))
      return std::nullopt;
    bytes += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
    i += 2;
  }
  // Only valid UTF-8 and ISO-8859-1 are accepted. Any other charset yields none, so the plain
  // filename is used instead.
  if (charset == "utf-8") return is_valid_utf8(bytes) ? std::optional(bytes) : std::nullopt;
  if (charset == "iso-8859-1") return latin1_to_utf8(bytes);
  return std::nullopt;
}

}  // namespace

std::optional<ContentDisposition> parse_content_disposition(std::string_view value) {
  skip_spaces(value);
  const std::string_view type = take_token(value);
  if (type.empty()) return std::nullopt;
  ContentDisposition result{lower(type), std::nullopt};

  std::optional<std::string> plain, extended;
  for (;;) {
    // Whatever stands before the next ";" is not part of a parameter.
    const size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos) break;
    value.remove_prefix(semicolon + 1);
    skip_spaces(value);
    const std::string name = lower(take_token(value));
    skip_spaces(value);
    // A parameter without a name or without an "=" is skipped; the next loop round resumes at the
    // following semicolon.
    if (name.empty() || value.empty() || value.front() != '=') continue;
    value.remove_prefix(1);
    skip_spaces(value);
    std::string parameter;
    if (!value.empty() && value.front() == '"') {
      parameter = take_quoted(value);
    } else {
      // Lenient: an unquoted value runs to the next ";" (names with spaces are common).
      const size_t end = value.find(';');
      parameter = std::string(trim_spaces(value.substr(0, end)));
      value.remove_prefix(end == std::string_view::npos ? value.size() : end);
    }
    if (name == "filename*") {
      // An empty or undecodable filename* is dropped, which leaves any plain filename in place.
      if (auto decoded = decode_ext_value(parameter); decoded && !decoded->empty())
        extended = std::move(decoded);
    } else if (name == "filename" && !parameter.empty()) {
      // A later "filename" replaces an earlier one.
      plain = as_utf8_text(std::move(parameter));
    }
  }
  result.filename = extended ? std::move(extended) : std::move(plain);
  return result;
}

bool is_attachment_disposition(std::string_view value) {
  auto disposition = parse_content_disposition(value);
  return disposition && disposition->type == "attachment";
}

}  // namespace orlo::shell
