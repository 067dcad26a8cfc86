// UTF-8 texts from pages: validity and trimming of Unicode white space.
#include "util/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using orlo::is_valid_utf8;
using orlo::trim_unicode_whitespace;

TEST(UnicodeText, TrimsEveryWhiteSpaceCharacterAndOnlyThose) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\n\v\f\r x \r\n", "x"},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x\u00a0\u3000", "x"},
      {"\u0085a b\u0085", "a b"},          // inner space stays
      {"\u200bx\u200b", "\u200bx\u200b"},  // a zero-width space is not white space
      {"\u00a0\u3000", ""},
      {"", ""},
      // Bytes that are not valid UTF-8 count as text, even where they would decode to a space.
      {"\xc0\xa0x", "\xc0\xa0x"},
      {"x\xc2", "x\xc2"},
      {"x\xa0", "x\xa0"},
      {"\xe3\x80 x", "\xe3\x80 x"},
  };
  for (const auto& [text, trimmed] : cases)
    EXPECT_EQ(trim_unicode_whitespace(text), trimmed) << text;
}

TEST(UnicodeText, ValidUtf8) {
  for (const char* text : {"", "plain", "\u00e9\u4e2d\U0001f600", "\xf4\x8f\xbf\xbf"})
    EXPECT_TRUE(is_valid_utf8(text)) << text;
  // Overlong forms, surrogates, beyond U+10FFFF, stray and missing continuation bytes.
  for (const char* text : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80",
                           "a\xe4\xb8", "\xff"})
    EXPECT_FALSE(is_valid_utf8(text)) << text;
}
