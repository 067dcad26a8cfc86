// Code points, UTF-8 and percent-encoding as the URL parser needs them.
#pragma once

#include <string>
#include <string_view>

namespace orlo::shell::url_detail {

// Decodes UTF-8; invalid sequences become U+FFFD, so the result is a scalar value string.
std::u32string utf8_to_code_points(std::string_view input);
// Length of the UTF-8 sequence at `input[i]` and its value in `out`, or 0 when it is malformed
// (overlong forms, surrogates and values beyond U+10FFFF included).
size_t decode_utf8_at(std::string_view input, size_t i, char32_t& out);
// Whether `input` is well-formed UTF-8.
bool is_valid_utf8(std::string_view input);
void append_utf8(std::string& out, char32_t c);
std::string code_points_to_utf8(std::u32string_view input);

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

bool in_encode_set(char32_t c, EncodeSet set);
// UTF-8 percent-encodes one code point with `set`, appending to `out`.
void percent_encode_append(std::string& out, char32_t c, EncodeSet set);
std::string percent_encode(std::u32string_view input, EncodeSet set);
// Percent-decodes into a byte sequence (invalid escapes are kept as they are).
std::string percent_decode(std::string_view input);

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return out;
}
int hex_value(char32_t c);

}  // namespace orlo::shell::url_detail
