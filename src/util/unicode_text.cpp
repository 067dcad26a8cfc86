/*
 * Implements the UTF-8 helpers on top of the shell's URL decoder, so a sequence counts only when
 * that decoder accepts it. Trimming walks forward by decoded length, then backward by finding the
 * lead byte of the last character.
 */
#include "util/unicode_text.hpp"

#include <cstdint>
#include <optional>

#include "shell/url/encoding.hpp"

namespace orlo {

namespace {

struct Decoded {
  char32_t code;
  size_t length;
};

// Decodes the sequence at `pos`; none when it is not valid UTF-8.
std::optional<Decoded> decode_at(std::string_view text, size_t pos) {
  char32_t code = 0;
  const size_t length = shell::url_detail::decode_utf8_at(text, pos, code);
  if (length == 0) return std::nullopt;
  return Decoded{code, length};
}

// Length of the white-space character that ends at `end` (exclusive), or 0.
size_t white_space_before(std::string_view text, size_t end) {
  // Tries lengths 1 to 4 back from end, skipping continuation bytes until a lead byte. For
  // example, a no-break space (C2 A0) skips length 1 at A0 and decodes at length 2.
  for (size_t length = 1; length <= 4 && length <= end; ++length) {
    const size_t start = end - length;
    if ((static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) continue;
    auto decoded = decode_at(text, start);
    // The first lead byte found decides: its sequence must end exactly at end and be white space,
    // or trimming stops.
    if (decoded && decoded->length == length && is_unicode_white_space(decoded->code))
      return length;
    return 0;
  }
  return 0;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_utf8(std::string_view text) { return shell::url_detail::is_valid_utf8(text); }

std::string_view trim_unicode_whitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_at(text, begin);
    if (!decoded || !is_unicode_white_space(decoded->code)) break;
    begin += decoded->length;
  }
  size_t end = text.size();
  while (end > begin) {
    const size_t length = white_space_before(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

size_t count_scalar_values(std::string_view text) {
  size_t count = 0;
  // Counts every byte that is not a continuation byte, so the count is exact only for valid UTF-8.
  for (char c : text)
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace orlo
