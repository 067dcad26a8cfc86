// The pattern string tokenizer of the URL Pattern Standard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell::url_detail {

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  size_t index = 0;  // code point index of the token in the input
  std::u32string value;
};

enum class TokenizePolicy { Strict, Lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace orlo::shell::url_detail
