/*
 * Decides whether an address may be handed to the system: http or https addresses by a regular
 * expression, and mailto and tel addresses by hand-written checks of their grammar. The checks
 * walk the text with an index, taking one allowed character or one percent-encoded byte at a time.
 * They refuse at the first thing that does not fit.
 */
#include "shell/open_rule.hpp"

#include <regex>
#include <string>

namespace orlo::shell {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Reads one character of `allowed`, or a percent-encoded byte, at `i`; false at anything else.
template <typename Allowed>
bool take_char(std::string_view text, size_t& i, Allowed allowed) {
  if (i >= text.size()) return false;
  if (text[i] == '%') {
    // A percent sign counts only with two hex digits after it, and then stands for one character
    // whatever its value.
    if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
    i += 3;
    return true;
  }
  if (!allowed(text[i])) return false;
  ++i;
  return true;
}

// RFC 6068: "mailto:" [ to ] [ "?" hfield *( "&" hfield ) ], at least one of them.
//   to = addr-spec *("," addr-spec), hfield = hfname "=" hfvalue, both *qchar.
bool mailto_allowed(std::string_view rest) {
  auto some_delim = [](char c) {
    return c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
           c == ',' || c == ';' || c == ':' || c == '@';
  };
  auto qchar = [&](char c) { return is_unreserved(c) || some_delim(c); };
  // Within an address: a qchar other than the separators "," and "@".
  auto addr_char = [&](char c) { return qchar(c) && c != ',' && c != '@'; };

  size_t i = 0;
  // Everything before the first "?" is the address list; with no "?", query is npos and the whole
  // rest is addresses.
  const size_t query = rest.find('?');
  const std::string_view to = rest.substr(0, query);
  bool have_to = false;
  while (i < to.size()) {
    size_t local = 0;
    while (i < to.size() && to[i] != '@' && take_char(to, i, addr_char)) ++local;
    // Each address needs at least one character before "@" and one after it; e.g. "a@b,c@d" passes
    // as two addresses.
    if (local == 0 || i >= to.size() || to[i] != '@') return false;
    ++i;
    size_t domain = 0;
    while (i < to.size() && to[i] != ',' && take_char(to, i, addr_char)) ++domain;
    if (domain == 0) return false;
    have_to = true;
    if (i < to.size()) {
      if (to[i] != ',') return false;
      ++i;
      // A trailing comma, as in "a@b,", is refused.
      if (i >= to.size()) return false;
    }
  }
  // Without header fields at least one address is needed, so "mailto:" alone fails while
  // "mailto:?subject=x" passes with none.
  if (query == std::string_view::npos) return have_to;

  const std::string_view fields = rest.substr(query + 1);
  if (fields.empty()) return false;
  auto field_char = [&](char c) { return qchar(c) && c != '&'; };
  i = 0;
  while (i <= fields.size()) {
    size_t name = 0;
    while (i < fields.size() && fields[i] != '=' && take_char(fields, i, field_char)) ++name;
    if (name == 0 || i >= fields.size() || fields[i] != '=') return false;
    ++i;
    while (i < fields.size() && fields[i] != '&')
      if (!take_char(fields, i, field_char)) return false;
    // Reaching the end after a value ends the fields, so an empty value like "a=" passes. A
    // trailing "&" leaves an empty name and fails.
    if (i == fields.size()) return true;
    ++i;  // "&"
  }
  return false;
}

// RFC 3966: "tel:" ( global-number / local-number ) *par, where
//   global-number-digits = "+" *phonedigit DIGIT *phonedigit
//   local-number-digits  = *phonedigit-hex (HEXDIG / "*" / "#") *phonedigit-hex
//   par = ";" pname [ "=" pvalue ], pname = 1*( alphanum / "-" ), pvalue = 1*paramchar
// with the visual separators "-" "." "(" ")" and "#" written %23 in an address.
bool tel_allowed(std::string_view rest) {
  const size_t end = rest.find(';');
  const std::string_view number = rest.substr(0, end);
  auto separator = [](char c) { return c == '-' || c == '.' || c == '(' || c == ')'; };
  bool digit_seen = false;
  // A global number takes only digits and separators after "+"; a bare "+" fails the digit_seen
  // check.
  if (!number.empty() && number[0] == '+') {
    for (size_t i = 1; i < number.size(); ++i) {
      if (is_digit(number[i]))
        digit_seen = true;
      else if (!separator(number[i]))
        return false;
    }
  } else {
    size_t i = 0;
    while (i < number.size()) {
      // "%23" is the encoded "#", which counts as a digit in a local number.
      if (number.compare(i, 3, "%23") == 0) {
        digit_seen = true;
        i += 3;
        continue;
      }
      const char c = number[i];
      if (is_hex(c) || c == '*')
        digit_seen = true;
      else if (!separator(c))
        return false;
      ++i;
    }
  }
  if (!digit_seen) return false;
  if (end == std::string_view::npos) return true;

  auto param_char = [](char c) {
    return is_unreserved(c) || c == '[' || c == ']' || c == '/' || c == ':' || c == '&' ||
           c == '+' || c == '$';
  };
  std::string_view params = rest.substr(end);
  // Each parameter starts at its ";" and must end at the next one or at the end. E.g.
  // ";phone-context=example.com" has a 13-character name and a value, and leaves params empty.
  while (!params.empty()) {
    size_t i = 1;  // past ";"
    size_t name = 0;
    while (i < params.size() && (is_alpha(params[i]) || is_digit(params[i]) || params[i] == '-'))
      ++i, ++name;
    if (name == 0) return false;
    if (i < params.size() && params[i] == '=') {
      ++i;
      size_t value = 0;
      while (i < params.size() && params[i] != ';' && take_char(params, i, param_char)) ++value;
      if (value == 0) return false;
    }
    if (i < params.size() && params[i] != ';') return false;
    params.remove_prefix(i);
  }
  return true;
}

}  // namespace

bool shell_open_allowed(std::string_view path) {
  static const std::regex web(R"(^https?://\w+.+)");
  if (std::regex_search(std::string(path), web)) return true;
  if (path.substr(0, 7) == "mailto:") return mailto_allowed(path.substr(7));
  if (path.substr(0, 4) == "tel:") return tel_allowed(path.substr(4));
  return false;
}

}  // namespace orlo::shell
