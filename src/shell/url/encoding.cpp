/*
 * Converts between UTF-8 bytes and code points, tests code points against the URL percent-encode
 * sets, and percent-encodes or decodes text. decode_utf8_at is the one decoder that both
 * utf8_to_code_points and is_valid_utf8 rely on. append_utf8 is its inverse, used both by
 * code_points_to_utf8 and by percent-encoding, where each encoded code point is first written as
 * UTF-8 and then escaped byte by byte.
 */
#include "shell/url/encoding.hpp"

namespace orlo::shell::url_detail {

// Precondition: i < s.size(). Worked example: C3 A9 gives cp = 0x03, then (0x03 << 6) | 0x29 =
// 0xE9, which is at least min 0x80, so the function returns 2 with U+00E9.
size_t decode_utf8_at(std::string_view s, size_t i, char32_t& out) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A truncated sequence fails here rather than reading past the end of the view.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The min check rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it yields 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

std::u32string utf8_to_code_points(std::string_view input) {
  std::u32string out;
  out.reserve(input.size());
  size_t i = 0;
  while (i < input.size()) {
    char32_t c;
    size_t n = decode_utf8_at(input, i, c);
    // Only one byte is skipped per failure, so E2 82 at the end of the input becomes two U+FFFD,
    // one for each byte.
    if (n == 0) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      out.push_back(c);
      i += n;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    char32_t c;
    size_t n = decode_utf8_at(input, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string code_points_to_utf8(std::u32string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : input) append_utf8(out, c);
  return out;
}

bool in_encode_set(char32_t c, EncodeSet set) {
  // Every set includes controls, DEL and all non-ASCII code points, so only printable ASCII can
  // reach the switch and be left unencoded.
  if (c < 0x20 || c > 0x7E) return true;  // the C0 control percent-encode set
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    // The sets nest: Component contains Userinfo, which contains Path, which contains Query. Each
    // case adds only its extra characters.
    case EncodeSet::Path:
      return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= ']') || c == '|';
    case EncodeSet::Component:
      return in_encode_set(c, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' ||
             c == ',';
  }
  return true;
}

void percent_encode_append(std::string& out, char32_t c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_encode_set(c, set)) {
    // The cast is lossless because unencoded code points are always printable ASCII.
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  // Each UTF-8 byte becomes one escape, so U+00E9 becomes "%C3%A9".
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
}

std::string percent_encode(std::u32string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : input) percent_encode_append(out, c, set);
  return out;
}

int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  // OR-ing 0x20 folds A–F onto a–f, so 'B' gives 11.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return static_cast<int>((c | 0x20) - 'a' + 10);
  return -1;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // An escape needs two hex digits after the '%'. "%41" becomes "A", while "%4" at the end or
    // "%zz" is copied byte for byte. The output can be invalid UTF-8.
    if (input[i] == '%' && i + 2 < input.size() &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace orlo::shell::url_detail
